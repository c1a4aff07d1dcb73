// The mirror under interference in the real desktop window (the test build, TOLVAR_BIN): a seeded run of
// app edits, retitles, moves, archives, deletions and new notes, interleaved with another program's saves,
// new files, renames and deletions in Documents/TolvarNotes, while passes run. At the end, every text either
// side wrote must still be in a note (archived ones included), a kept version or a file, unless the user
// deleted what held it. Another editor also saves copies it read steps earlier, over what the app wrote since.
// Prints the count of lost texts, by the side that wrote them (0 expected); how many files and live notes
// agree at the end (every one expected), and the last step after which a pass completed (the last step
// expected: a mirror that stopped halfway shows here). MIRROR_FUZZ_SEED, MIRROR_FUZZ_STEPS.
import { readdir, readFile, rename, unlink, writeFile, mkdir } from "node:fs/promises";
import { loadavg } from "node:os";
import { join } from "node:path";
import * as Y from "yjs";
import { openDesktopWindow, sleep } from "./desktop-window.mjs";

const bin = process.env.TOLVAR_BIN;
if (!bin) {
  console.log("mirror fuzz in the window: TOLVAR_BIN not set (make native-test), skipped");
  process.exit(0);
}
const seed = Number(process.env.MIRROR_FUZZ_SEED ?? 1);
const steps = Number(process.env.MIRROR_FUZZ_STEPS ?? 300);

let s = seed >>> 0;
const rand = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
const pick = (xs) => xs[Math.floor(rand() * xs.length)];

let seq = 0;
const written = [];
const deletedByUser = new Set();
/**
 * The version histories, by note id, as each deletion found them. The deleted note's history goes with it,
 * later (after the captures asked for before): what it alone kept is deleted by the user too. Only a
 * deletion removes a note's whole history, so an id gone from the history at the end names a deleted note.
 */
const historiesBeforeDeletes = [];
const mark = (who) => {
  const t = `«${who}${seed}-${++seq}»`;
  written.push(t);
  return t;
};
const marksIn = (text) => text.match(/«[^»]*»/g) ?? [];
/** what each step did, to tell the story of a lost text */
const journal = [];
const note = (step, what) => journal.push(`${step}: ${what}`);

// Page side: everything through the UI, as a user would (the sidebar, the note's title, its editor, its menu).
const pageHelpers = `
window.__fz = {
  wait: async (until, ms = 10000) => { const t = Date.now(); while (!until()) { if (Date.now() - t > ms) throw new Error("timeout"); await new Promise((r) => setTimeout(r, 20)); } },
  expandAll: async () => {
    for (let i = 0; i < 20; i++) {
      const closed = document.querySelectorAll('.sidebar .tree-item.folder[aria-expanded="false"]');
      if (closed.length === 0) return;
      closed.forEach((f) => f.click());
      await new Promise((r) => setTimeout(r, 30));
    }
  },
  notes: () => Array.from(document.querySelectorAll(".sidebar .tree-item.note:not(.archived)")),
  // the editor of the open note (CodeMirror keeps its view on the content element)
  view: () => { const c = document.querySelector(".note-view .cm-content"); return c?.cmTile?.view ?? c?.cmView?.view ?? null; },
  open: async (index) => {
    await __fz.expandAll();
    const rows = __fz.notes();
    if (rows.length === 0) return null;
    const row = rows[index % rows.length];
    const title = row.getAttribute("title");
    // The note view stays and swaps its editor for the new note's a moment after the title shows: until
    // then the editor on the page is the last note's, whose text a delete would be told about.
    const shown = row.classList.contains("active") ? null : __fz.view();
    row.click();
    await __fz.wait(() => document.querySelector("input.note-title")?.value === title && __fz.view() !== null && __fz.view() !== shown);
    return title;
  },
  append: (text) => { const v = __fz.view(); v.dispatch({ changes: { from: v.state.doc.length, insert: text } }); },
  retitle: (title) => {
    const input = document.querySelector("input.note-title");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, title);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  },
  // completed passes, each leaving a measure on the page's timeline
  passes: 0,
  waitPasses: async (n) => { const until = __fz.passes + n; await __fz.wait(() => __fz.passes >= until, 30000); },
  /** the marks each note's version history holds, by note id */
  historyMarks: async () => {
    // Opening a database that isn't there makes it, empty: the app's own first open would then find no
    // snapshot store to make, and every later version kept would fail. Only read one the app made.
    if (!(await indexedDB.databases()).some((d) => d.name === "tolvar-history")) return {};
    const db = await new Promise((ok, fail) => { const r = indexedDB.open("tolvar-history"); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
    const all = db.objectStoreNames.contains("snapshots")
      ? await new Promise((ok, fail) => { const r = db.transaction("snapshots").objectStore("snapshots").getAll(); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); })
      : [];
    db.close();
    const out = {};
    for (const snap of all) (out[snap.noteId] ??= []).push(...(snap.content.match(/«[^»]*»/g) ?? []));
    return out;
  },
  menu: async () => {
    document.querySelector('.note-actions [aria-label="Plus d\\'actions"]').click();
    await __fz.wait(() => document.querySelector(".menu .menu-item") !== null);
    return Array.from(document.querySelectorAll(".menu .menu-item"));
  },
};`;

async function main() {
  const win = await openDesktopWindow(bin, async (home) => {
    await mkdir(join(home, "Documents", "TolvarNotes", "Projets"), { recursive: true });
  });
  const root = join(win.home, "Documents", "TolvarNotes");
  const { exec, execAsync } = win;
  const page = (body, args = []) =>
    execAsync(`const done = arguments[arguments.length - 1]; (async () => { ${body} })().then((v) => done({ ok: v ?? null }), (e) => done({ error: String(e) }));`, args);
  try {
    // Ready: the first pass wrote the first-run notes.
    for (let i = 0; i < 240; i++) {
      const rec = await exec(`return localStorage.getItem("tolvar.mirror.synced")`).catch(() => null);
      if (rec && Object.keys(JSON.parse(rec)).length > 0) break;
      await sleep(250);
    }
    await exec(pageHelpers);
    await exec(`new PerformanceObserver((list) => { __fz.passes += list.getEntries().filter((e) => e.name === "tolvar:mirror-pass").length; }).observe({ type: "measure" });`);

    const noteFiles = async (dir = root) => {
      const out = [];
      for (const e of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
        if (e.name.startsWith(".")) continue;
        const p = join(dir, e.name);
        if (e.isDirectory()) out.push(...(await noteFiles(p)));
        else if (e.isFile() && e.name.endsWith(".md")) out.push(p);
      }
      return out;
    };
    const counts = {};
    const count = (k) => (counts[k] = (counts[k] ?? 0) + 1);
    let failures = 0;
    /** the last step after which the page had completed more passes than before it */
    let lastStepPassed = -1;
    let passesSeen = 0;
    const passCount = () => exec(`return __fz.passes`).catch(() => passesSeen);
    /** files another editor has open, with the text it read then */
    const staleCopies = [];

    for (let step = 0; step < steps; step++) {
      const kind = Math.floor(rand() * 10);
      const marksBefore = written.length;
      let doing = "";
      try {
        if (kind < 5) {
          const index = Math.floor(rand() * 1000);
          const op = pick(["edit", "edit", "edit", "edit", "retitle", "retitle", "move", "move", "archive", "new", "delete"]);
          doing = `app ${op}`;
          let r;
          if (op === "new") {
            r = await page(`document.querySelector('[aria-label="Nouvelle note"]').click();
              await __fz.wait(() => __fz.view()?.state.doc.length === 0 && document.querySelector("input.note-title")?.value === "Nouvelle note");
              __fz.retitle(arguments[0]); __fz.append(arguments[1]);`, [`Nouvelle ${seq}`, `\n${mark("app")}\n`]);
          } else if (op === "edit") {
            r = await page(`const t = await __fz.open(arguments[0]); if (t === null) return; __fz.append(arguments[1]); return t + " gets " + arguments[1].trim();`, [index, `\n${mark("app")}\n`]);
          } else if (op === "retitle") {
            r = await page(`const t = await __fz.open(arguments[0]); if (t === null) return; __fz.retitle(arguments[1]); return t + " -> " + arguments[1];`, [index, `Titre ${++seq}`]);
          } else if (op === "move") {
            r = await page(`const t = await __fz.open(arguments[0]); if (t === null) return;
              const items = await __fz.menu(); const labels = items.map((b) => b.textContent);
              const from = labels.indexOf("Déplacer vers…"), to = labels.findIndex((l) => l === "Archiver" || l === "Désarchiver");
              const targets = from < 0 ? [] : items.slice(from + 1, to);
              if (!targets.length) { document.body.click(); return t + " stays"; }
              const target = targets[arguments[1] % targets.length]; const label = target.textContent; target.click(); return t + " to " + label;`, [index, Math.floor(rand() * 100)]);
          } else if (op === "archive") {
            r = await page(`const t = await __fz.open(arguments[0]); if (t === null) return;
              (await __fz.menu()).find((b) => b.textContent === "Archiver")?.click(); return t;`, [index]);
          } else {
            // What the deleted note held is gone by the user's own hand.
            r = await page(`if (await __fz.open(arguments[0]) === null) return null;
              const view = __fz.view();
              const kept = await __fz.historyMarks();
              (await __fz.menu()).find((b) => b.textContent === "Supprimer définitivement").click();
              await __fz.wait(() => document.querySelector(".dialog-card .danger-btn, .dialog-card [type=submit]") !== null);
              // what the note holds as the user confirms (a pass may have brought in a file's edit meanwhile)
              const text = view.state.doc.toString();
              document.querySelector(".dialog-card .danger-btn, .dialog-card [type=submit]").click();
              return { text, kept };`, [index]);
            if (r.ok) {
              for (const m of marksIn(r.ok.text)) deletedByUser.add(m);
              historiesBeforeDeletes.push(r.ok.kept);
            }
          }
          if (r.error) throw new Error(r.error);
          // No note to open (the sidebar showed none just then): the text made for the edit was never typed.
          if (op === "edit" && r.ok === null) written.length = marksBefore;
          note(step, `app ${op}${r.ok && op !== "delete" ? ` ${r.ok}` : ""}${op === "delete" ? ` of a note holding ${marksIn(r.ok?.text ?? "").join(" ")}` : ""}`);
          count(`app ${op}`);
        } else {
          const files = await noteFiles();
          const op = files.length === 0 ? "create" : pick(["save", "save", "save", "save", "create", "create", "rename", "rename", "remove", "stale", "stale"]);
          doing = `disk ${op}`;
          if (op === "stale") {
            // An editor that opened the file a while ago saves its copy: what the app wrote since is replaced.
            const old = staleCopies.find((c) => files.includes(c.path));
            if (old && rand() < 0.6) {
              staleCopies.splice(staleCopies.indexOf(old), 1);
              // Once the mirror has had the chance to read the file as it is: what another program saved
              // there unseen and this save then drops is the two programs' doing, not the mirror's.
              const seen = await page(`for (let i = 0; i < 2; i++) { window.dispatchEvent(new Event("focus")); await __fz.waitPasses(1); }`);
              if (seen.error) throw new Error(seen.error);
              note(step, `disk stale save ${old.path.slice(root.length + 1)} (read at step ${old.step}) adds «disk${seed}-${seq + 1}»`);
              await writeFile(old.path, `${old.text}${mark("disk")}\n`);
            } else {
              const f = pick(files);
              const text = await readFile(f, "utf8").catch(() => null);
              if (text !== null) staleCopies.push({ path: f, text, step });
              note(step, `disk open ${f.slice(root.length + 1)} in an editor`);
            }
          } else if (op === "save") {
            const f = pick(files);
            note(step, `disk save ${f.slice(root.length + 1)} adds ${`«disk${seed}-${seq + 1}»`}`);
            const text = (await readFile(f, "utf8").catch(() => "")) + `${mark("disk")}\n`;
            if (rand() < 0.5) await writeFile(f, text);
            else {
              await writeFile(`${f}.tmp~`, text); // an editor's atomic save
              await rename(`${f}.tmp~`, f);
            }
          } else if (op === "create") {
            const dir = rand() < 0.5 ? root : join(root, "Projets");
            await mkdir(dir, { recursive: true });
            const name = join(dir, `Dehors ${++seq}.md`);
            await writeFile(name, `${mark("disk")}\n`);
            note(step, `disk create ${name.slice(root.length + 1)} with «disk${seed}-${seq}»`);
          } else if (op === "rename") {
            const f = pick(files);
            const to = f.replace(/\.md$/, ` renommé ${++seq}.md`);
            await rename(f, to).catch(() => undefined);
            note(step, `disk rename ${f.slice(root.length + 1)} -> ${to.slice(root.length + 1)}`);
          } else {
            const f = pick(files);
            const text = await readFile(f, "utf8").catch(() => null);
            if (text !== null) {
              note(step, `disk remove ${f.slice(root.length + 1)} holding ${marksIn(text).join(" ")}`);
              for (const m of marksIn(text)) deletedByUser.add(m);
              await unlink(f).catch(() => undefined);
            }
          }
          count(`disk ${op}`);
        }
      } catch (e) {
        // A step the UI didn't let through wrote nothing: its texts are not expected anywhere.
        written.length = marksBefore;
        failures++;
        if (failures <= 5) console.log(`  step ${step} (${doing}) could not be made: ${e instanceof Error ? e.message : e}`);
      }
      await sleep(Math.floor(rand() * 400));
      const passes = await passCount();
      if (passes > passesSeen) {
        passesSeen = passes;
        lastStepPassed = step;
      }
    }
    // Passes must still complete at the end of the run, not only somewhere in its middle.
    const passesAfterSteps = passesSeen;

    // Settle: requests stop, a few passes run, nothing changes any more.
    let last = "";
    for (let i = 0; i < 20; i++) {
      await sleep(2000);
      await exec(`window.dispatchEvent(new Event("focus"))`);
      await sleep(1500);
      const now = (await exec(`return localStorage.getItem("tolvar.mirror.synced")`)) ?? "";
      if (now === last) break;
      last = now;
    }

    // Every place a text can be: the workspace document as stored (every note, archived ones included), the
    // version history, and the files.
    const dump = await page(`
      const out = [];
      for (const { name } of await indexedDB.databases()) {
        const db = await new Promise((ok, fail) => { const r = indexedDB.open(name); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
        for (const store of db.objectStoreNames) {
          const values = await new Promise((ok, fail) => { const r = db.transaction(store).objectStore(store).getAll(); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
          for (const v of values) {
            if (v instanceof Uint8Array) { let b = ""; for (const c of v) b += String.fromCharCode(c); out.push({ db: name, store, update: btoa(b) }); }
            else out.push({ db: name, store, json: JSON.stringify(v) });
          }
        }
        db.close();
      }
      return out;`);
    if (dump.error) throw new Error(dump.error);
    const docs = new Map();
    const places = [];
    for (const entry of dump.ok) {
      if (entry.update) {
        if (!docs.has(entry.db)) docs.set(entry.db, new Y.Doc());
        Y.applyUpdate(docs.get(entry.db), Buffer.from(entry.update, "base64"));
      } else places.push(entry.json);
    }
    for (const doc of docs.values()) for (const [, text] of doc.getMap("contents")) places.push(String(text));
    const fileTexts = [];
    for (const f of await noteFiles()) fileTexts.push(await readFile(f, "utf8").catch(() => ""));
    places.push(...fileTexts);
    // The folder and the workspace agree: each live note's text is one file's, each file's one live note's.
    const liveTexts = [];
    for (const doc of docs.values()) {
      const contents = doc.getMap("contents");
      for (const [id, rec] of doc.getMap("notes")) if (rec instanceof Y.Map && rec.get("archived") !== true) liveTexts.push(String(contents.get(id) ?? ""));
    }
    const unmatched = new Map();
    for (const t of fileTexts) unmatched.set(t, (unmatched.get(t) ?? 0) + 1);
    let notesAgreeing = 0;
    for (const t of liveTexts) {
      const left = unmatched.get(t) ?? 0;
      if (left > 0) {
        notesAgreeing++;
        unmatched.set(t, left - 1);
      }
    }
    const finalHistory = await page(`return await __fz.historyMarks();`);
    if (finalHistory.error) throw new Error(finalHistory.error);
    for (const kept of historiesBeforeDeletes)
      for (const [id, marks] of Object.entries(kept)) if (!(id in finalHistory.ok)) for (const m of marks) deletedByUser.add(m);
    const everything = places.join("\n");
    const lost = written.filter((t) => !deletedByUser.has(t) && !everything.includes(t));

    console.log(`Mirror under interference in the window: seed ${seed}, ${steps} steps   [load ${loadavg().map((l) => l.toFixed(2)).join(" ")}]`);
    console.log(`  steps: ${Object.entries(counts).map(([k, v]) => `${k} ${v}`).join(", ")}; steps that could not be made: ${failures}`);
    console.log(`  texts written ${written.length}, deleted with what held them ${deletedByUser.size}`);
    const side = (who) => lost.filter((t) => t.startsWith(`«${who}`));
    console.log(`  lost texts: ${lost.length}: written in the app ${side("app").length}, outside ${side("disk").length}${lost.length ? ` (${lost.join(", ")})` : ""}`);
    const agree = notesAgreeing === liveTexts.length && notesAgreeing === fileTexts.length;
    console.log(`  folder and workspace ${agree ? "agree" : "DISAGREE"}: ${notesAgreeing} of ${liveTexts.length} live notes have a file with their text, ` +
      `${notesAgreeing} of ${fileTexts.length} files hold a live note's text`);
    const finalPasses = await passCount();
    console.log(`  passes: ${finalPasses} completed; the last step after which one completed: ${lastStepPassed + 1} of ${steps}; ` +
      `${finalPasses - passesAfterSteps} more while settling${finalPasses > passesAfterSteps ? "" : " (NONE: the mirror stopped)"}`);
    if ((lost.length > 0 || !agree) && process.env.MIRROR_FUZZ_JOURNAL) console.log(journal.join("\n"));
  } finally {
    await win.close();
  }
}

await main();
