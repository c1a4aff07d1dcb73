// Mirror passes through the real desktop host (the test build, driven by WebKitWebDriver), HOME in a temp
// folder, a note open in the editor and typed into:
// - an import: a folder of N note files moved into Documents/TolvarNotes while the user types (the pass that
//   meets it makes a note per file). Beside it, the longest time the main thread stayed busy and the
//   keystroke-to-paint p95, during the import and, as the same run's reference, during as long a time of
//   typing without any import;
// - quiet passes, timed from a focus request, less its 200 ms delay, to their end;
// - the first export: the folder taken away outside, the next pass writes every note into an empty folder.
// - outside edits at once (MIRROR_HOST_BULK, 1,000): every imported file rewritten by another program in one go
//   (a checkout, an rsync), a text typed into the open note at the same moment: the time until every file's
//   text is in the notes, and until the typed text is in its file, beside the time one file alone takes;
// - one long file (MIRROR_HOST_LONG_MB, 50 MB) moved in while a note is typed into: the longest main-thread
//   task and the keystroke-to-paint p95 while it comes in, beside the same time of typing at rest.
// Pass times come from the page's own timeline; file-system calls are counted as the page sends them. A small
// folder (MIRROR_HOST_REFERENCE, 100 files) runs first: each pass time is printed beside that reference scaled
// to its size, with the ratio (1.0: linear in the count), and the load average. MIRROR_HOST_REALISTIC=1 imports
// a generated realistic workspace (bench/realistic-workspace.sh) instead of uniform notes.
import { execFileSync } from "node:child_process";
import { mkdir, readdir, readFile, rename, rm, writeFile } from "node:fs/promises";
import { loadavg } from "node:os";
import { join } from "node:path";
import { openDesktopWindow, sleep } from "./desktop-window.mjs";
import { pageProbes } from "./page-probes.mjs";

const bin = process.env.TOLVAR_BIN;
if (!bin) {
  console.log("mirror through the host: TOLVAR_BIN not set (make native-test), skipped");
  process.exit(0);
}

const load = () => `load ${loadavg().map((l) => l.toFixed(2)).join(" ")}`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = Number(process.env.MIRROR_HOST_RUNS ?? 5);
const realistic = process.env.MIRROR_HOST_REALISTIC === "1";
const generator = join(import.meta.dirname, "../../../bench/realistic-workspace.sh");

const reference = Number(process.env.MIRROR_HOST_REFERENCE ?? 100);
const perFile = {};
const scaled = (kind, n, ms) => {
  if (n === reference) {
    perFile[kind] = ms / n;
    return "(the reference)";
  }
  const expected = (perFile[kind] ?? NaN) * n;
  return `reference ${reference} scaled: ${expected.toFixed(0)} ms, ratio ${(ms / expected).toFixed(2)}`;
};
const ratio = (a, b) => (typeof a === "number" && b > 0 ? (a / b).toFixed(2) : "n/a");
/** A figure the page measured; none when nothing was measured (no keystroke reached the screen meanwhile). */
const ms = (x, digits = 1) => (typeof x === "number" && Number.isFinite(x) ? x.toFixed(digits) : "n/a");

/** Writes the folder to import outside Documents, so that it arrives in the mirror folder at once. */
async function stage(dir, n) {
  if (realistic) {
    execFileSync("sh", [generator, String(n), dir], { stdio: ["ignore", "ignore", "inherit"] });
    return;
  }
  for (let f = 0; f < Math.ceil(n / 50); f++) {
    const sub = join(dir, `Dossier ${f}`);
    await mkdir(sub, { recursive: true });
    for (let i = f * 50; i < Math.min(n, (f + 1) * 50); i++) {
      await writeFile(join(sub, `Note ${i}.md`), `# Note ${i}\n\n${"texte de la note ".repeat(40)}\n`);
    }
  }
}

async function run(n) {
  const win = await openDesktopWindow(bin, async (home) => {
    await mkdir(join(home, "Documents", "TolvarNotes"), { recursive: true });
    await stage(join(home, "staging", "Import"), n);
  });
  const root = join(win.home, "Documents", "TolvarNotes");
  const { exec, execAsync } = win;
  // The records' count, polled while the import runs: the page counts them, and only when the stored text
  // changed (a pass's end), so that the polling itself neither parses nor sends the whole record (half a
  // megabyte at 5,000 files) through the page's main thread ten times a second.
  const records = () => exec(`
    const text = localStorage.getItem("tolvar.mirror.synced") ?? "{}";
    const last = window.__recordCount;
    if (last && last.length === text.length && last.head === text.slice(0, 64)) return last.count;
    window.__recordCount = { length: text.length, head: text.slice(0, 64), count: Object.keys(JSON.parse(text)).length };
    return window.__recordCount.count;`);
  try {
    // Ready: the first pass wrote the first-run notes.
    const ready = Date.now();
    while ((await records()) === 0) {
      await sleep(250);
      if (Date.now() - ready > 120_000) throw new Error("the first pass did not finish");
    }
    // Every completed pass leaves a measure on the page's timeline; every plug-in call goes through the
    // web view's message handler, so counting there gives the real calls by command; record saves too.
    await exec(`
      window.__passes = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) if (e.name === "tolvar:mirror-pass") window.__passes.push({ end: e.startTime + e.duration, ms: e.duration });
      }).observe({ type: "measure", buffered: true });
      window.__calls = {}; const mh = window.webkit.messageHandlers.tolvar; const post = mh.postMessage.bind(mh);
      mh.postMessage = (m) => { window.__calls[m.cmd] = (window.__calls[m.cmd] || 0) + 1; return post(m); };
      window.__saves = 0; const set = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) { if (k.startsWith("tolvar.mirror.")) window.__saves++; return set.call(this, k, v); };
      ${pageProbes}`);
    const counts = async () => {
      const { calls, saves } = await exec(`return { calls: window.__calls, saves: window.__saves }`);
      const fs = Object.entries(calls).filter(([k]) => k.startsWith("plugin:fs|")).map(([k, v]) => `${k.slice(10)} ${v}`);
      return `${fs.join(", ") || "no fs call"}; record writes ${saves}`;
    };
    const reset = () => exec(`window.__calls = {}; window.__saves = 0;`);

    // A note open in the editor, to type into.
    await execAsync(`const done = arguments[arguments.length - 1];
      document.querySelector(".sidebar .tree-item.note")?.click();
      const t = Date.now(); const wait = () => window.__probe.view() || Date.now() - t > 20000 ? done() : setTimeout(wait, 50); wait();`);
    if (!(await exec(`return window.__probe.view() !== null`))) throw new Error("no note open in the editor");
    await sleep(3000); // the pass that follows the opening settles

    // The import, typed through; then the same time of typing without it.
    const before = await records();
    const passesBefore = await exec(`return window.__passes.length`);
    await reset();
    await exec(`window.__probe.start()`);
    const t0 = Date.now();
    await rename(join(win.home, "staging", "Import"), join(root, "Import"));
    while ((await records()) < before + n) {
      await sleep(100);
      if (Date.now() - t0 > 600_000) throw new Error("the import did not finish");
    }
    const importMs = Date.now() - t0;
    const during = await exec(`return window.__probe.stop()`);
    const importPass = await exec(`return window.__passes.slice(arguments[0]).sort((a, b) => b.ms - a.ms)[0] || null`, [passesBefore]);
    const importCalls = await counts();
    await sleep(3000); // the follow-up passes settle
    await exec(`window.__probe.start()`);
    await sleep(Math.max(3000, importMs));
    const idle = await exec(`return window.__probe.stop()`);
    console.log(`  ${n} files: import (a note per file) ${importMs} ms from the move to the records saved; the pass itself ` +
      `${importPass ? importPass.ms.toFixed(0) : "?"} ms, ${importPass ? scaled("import", n, importPass.ms) : ""}   [${load()}]`);
    console.log(`    longest main-thread task during it ${ms(during.longestMs, 0)} ms (target ≤ 100), ` +
      `typing without an import ${ms(idle.longestMs, 0)} ms`);
    console.log(`    keystroke to paint p95 during it ${ms(during.keyP95)} ms (p50 ${ms(during.keyP50)}, ${during.keys} keys), ` +
      `without an import ${ms(idle.keyP95)} ms (p50 ${ms(idle.keyP50)}, ${idle.keys} keys), ratio ${ratio(during.keyP95, idle.keyP95)}`);
    console.log(`    calls of the import: ${importCalls}`);
    console.log(`    longest task during the import beside at rest: ratio ${ratio(during.longestMs, idle.longestMs)}`);
    if (n === bulk) await outsideEditsAtOnce(win, root, n, records);

    const quiet = [];
    let quietCounts = "";
    for (let i = 0; i < runs; i++) {
      await reset();
      const r = await execAsync(`
        const done = arguments[arguments.length - 1];
        const before = window.__passes.length; const t = performance.now();
        window.dispatchEvent(new Event("focus"));
        const wait = () => window.__passes.length > before
          ? done({ ms: window.__passes[before].end - t - 200, own: window.__passes[before].ms })
          : setTimeout(wait, 2);
        wait();`);
      quiet.push(r.ms);
      quietCounts = await counts();
      console.log(`  ${n} files: quiet pass ${r.ms.toFixed(0)} ms after its timer (the pass itself ${r.own.toFixed(0)} ms)   [${load()}]`);
      await sleep(500);
    }
    console.log(`  ${n} files: quiet pass median of ${runs}: ${median(quiet).toFixed(0)} ms; calls of the last: ${quietCounts}`);

    // First export: the folder goes away outside; the next pass finds no marker and writes every note. The
    // folder is moved aside in one step before it is deleted: deleting it in place raced the running app,
    // whose passes write into it meanwhile (a directory that is not empty any more when its turn comes).
    await sleep(1000);
    const total = await records();
    await reset();
    const exportBefore = await exec(`return window.__passes.length`);
    const aside = join(win.home, "removed-mirror");
    await rename(root, aside);
    await rm(aside, { recursive: true, force: true, maxRetries: 5 });
    await exec(`window.dispatchEvent(new Event("focus"))`);
    let exported = null;
    const t1 = Date.now();
    while (!exported) {
      await sleep(250);
      // The first pass to start after the removal writes every note; done once the records hold them all.
      if ((await records()) >= total) exported = await exec(`return window.__passes[arguments[0]] || null`, [exportBefore]);
      if (Date.now() - t1 > 600_000) throw new Error("first export did not finish");
    }
    console.log(`  ${total} notes: first export (empty folder): the pass itself ${exported.ms.toFixed(0)} ms; ` +
      `${scaled("export", n, exported.ms)}; target ${n === 1000 ? "≤ 3000 ms" : n === 5000 ? "≤ 15000 ms" : "none"}   [${load()}]`);
    console.log(`    calls of the export: ${await counts()}`);
  } finally {
    await win.close();
  }
}

const bulk = Number(process.env.MIRROR_HOST_BULK ?? 1000);

/** Every record's size, by path: a record takes a file's new size once the pass that read it ends. */
async function recordSizes(exec) {
  return exec(`const r = JSON.parse(localStorage.getItem("tolvar.mirror.synced") ?? "{}");
    const out = {}; for (const [k, v] of Object.entries(r)) out[k] = typeof v === "object" && v ? v.s : -1; return out;`);
}

/** The .md file under `dir` holding `text`, or null. */
async function fileHolding(dir, text) {
  for (const e of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
    const p = join(dir, e.name);
    if (e.isDirectory()) {
      const found = await fileHolding(p, text);
      if (found) return found;
    } else if (e.name.endsWith(".md") && (await readFile(p, "utf8").catch(() => "")).includes(text)) return p;
  }
  return null;
}

const editedText = (i, mark) => `# Note ${i}\n\n${`modifié dehors ${mark} `.repeat(40)}\n`;

/**
 * Another program rewrites `count` imported files at once while the user types into the open note; first one
 * file alone, the same run's reference.
 */
async function outsideEditsAtOnce(win, root, count, records) {
  const { exec } = win;
  const typeIntoNote = (text) => exec(`const v = window.__probe.view(); v.dispatch({ changes: { from: v.state.doc.length, insert: arguments[0] }, userEvent: "input.type" });`, [text]);
  const within = async (what, test, limitMs = 600_000) => {
    const t = Date.now();
    while (!(await test())) {
      if (Date.now() - t > limitMs) throw new Error(`${what}: not done in ${limitMs / 1000} s`);
      await sleep(100);
    }
    return Date.now() - t;
  };
  await sleep(3000);
  // The open note's file: where a typed text has to arrive.
  await typeIntoNote("\nrepère de la note ouverte\n");
  let mine = null;
  await within("the open note's file", async () => (mine = await fileHolding(root, "repère de la note ouverte")) !== null, 60_000);
  const files = [];
  for (let f = 0; f < Math.ceil(count / 50); f++) {
    for (let i = f * 50; i < Math.min(count, (f + 1) * 50); i++) files.push({ path: join(root, "Import", `Dossier ${f}`, `Note ${i}.md`), key: `TolvarNotes/Import/Dossier ${f}/Note ${i}.md`, i });
  }
  const arrived = (mark, list) => async () => {
    const sizes = await recordSizes(exec);
    return list.every((f) => sizes[f.key] === Buffer.byteLength(editedText(f.i, mark)));
  };
  const one = files.slice(0, 1);
  await Promise.all(one.map((f) => writeFile(f.path, editedText(f.i, "seul"))));
  const oneMs = await within("one outside edit", arrived("seul", one));
  await sleep(3000);
  const typed = `texte tapé pendant les modifications ${Date.now()}`;
  const t0 = Date.now();
  await Promise.all(files.map((f) => writeFile(f.path, editedText(f.i, "tous"))));
  await typeIntoNote(`\n${typed}\n`);
  let typedMs = null;
  const allMs = await within(`${count} outside edits`, async () => {
    if (typedMs === null && (await readFile(mine, "utf8").catch(() => "")).includes(typed)) typedMs = Date.now() - t0;
    return arrived("tous", files)();
  });
  if (typedMs === null) typedMs = await within("the typed text", async () => (await readFile(mine, "utf8").catch(() => "")).includes(typed), 120_000) + allMs;
  console.log(`  ${count} outside edits at once: in the notes after ${allMs} ms (target ≤ 10000 on a quiet machine); ` +
    `one edit alone ${oneMs} ms, ratio ${ratio(allMs, oneMs)}   [${load()}]`);
  console.log(`    a text typed in the app meanwhile reached its file after ${typedMs} ms; ratio to one edit alone ${ratio(typedMs, oneMs)}`);
}

/** One long note file moved into the folder: the longest main-thread task while it comes in, beside rest. */
async function longFile(mb) {
  const win = await openDesktopWindow(bin, async (home) => {
    await mkdir(join(home, "Documents", "TolvarNotes"), { recursive: true });
    await mkdir(join(home, "staging"), { recursive: true });
    const line = "Une ligne de texte d'une très longue note, écrite par un autre programme.\n";
    await writeFile(join(home, "staging", "Longue.md"), `# Longue\n\n${line.repeat(Math.ceil((mb * 1024 * 1024) / Buffer.byteLength(line)))}`);
  });
  const root = join(win.home, "Documents", "TolvarNotes");
  const { exec } = win;
  try {
    const t = Date.now();
    while (Object.keys(await recordSizes(exec).catch(() => ({}))).length === 0) {
      await sleep(250);
      if (Date.now() - t > 120_000) throw new Error("the first pass did not finish");
    }
    await exec(pageProbes);
    // A note open in the editor, typed into at rest and while the file comes in, as for the imports above;
    // the home view would otherwise stay on screen, and its repaint at every change of the workspace (over
    // 100 ms on a loaded machine, with or without a long note) is not the import's.
    await win.execAsync(`const done = arguments[arguments.length - 1];
      document.querySelector(".sidebar .tree-item.note")?.click();
      const t = Date.now(); const wait = () => window.__probe.view() || Date.now() - t > 20000 ? done() : setTimeout(wait, 50); wait();`);
    if (!(await exec(`return window.__probe.view() !== null`))) throw new Error("no note open in the editor");
    await sleep(3000);
    await exec(`window.__probe.start()`);
    await sleep(5000);
    const rest = await exec(`return window.__probe.stop()`);
    await exec(`window.__probe.start()`);
    const t0 = Date.now();
    await rename(join(win.home, "staging", "Longue.md"), join(root, "Longue.md"));
    while (!((await recordSizes(exec))["TolvarNotes/Longue.md"] > 0)) {
      await sleep(250);
      if (Date.now() - t0 > 600_000) throw new Error("the long file did not come in");
    }
    const inMs = Date.now() - t0;
    await sleep(2000);
    const during = await exec(`return window.__probe.stop()`);
    console.log(`  one ${mb} MB file: in the notes after ${inMs} ms; longest main-thread task meanwhile ${ms(during.longestMs, 0)} ms ` +
      `(target ≤ 100), typing at rest ${ms(rest.longestMs, 0)} ms, ratio ${ratio(during.longestMs, rest.longestMs)}   [${load()}]`);
    console.log(`    keystroke to paint p95 meanwhile ${ms(during.keyP95)} ms (${during.keys} keys), at rest ${ms(rest.keyP95)} ms (${rest.keys} keys), ` +
      `ratio ${ratio(during.keyP95, rest.keyP95)}`);
  } finally {
    await win.close();
  }
}

console.log(`Markdown mirror through the desktop host${realistic ? ", realistic workspaces" : ""}`);
// MIRROR_HOST_SIZES empty: no import at all, the long file alone.
const asked = (process.env.MIRROR_HOST_SIZES ?? "1000,10000").split(",").map(Number).filter((n) => n > 0);
const sizes = asked.length > 0 ? [reference, ...asked] : [];
for (const n of sizes) {
  try {
    await run(n);
  } catch (e) {
    console.log(`  ${n} files: failed: ${e instanceof Error ? e.message : String(e)}`);
  }
}
const longMb = Number(process.env.MIRROR_HOST_LONG_MB ?? 50);
if (longMb > 0) {
  try {
    await longFile(longMb);
  } catch (e) {
    console.log(`  one ${longMb} MB file: failed: ${e instanceof Error ? e.message : String(e)}`);
  }
}
