// Mirror passes through the real desktop host (the test build, driven by WebKitWebDriver), HOME in a temp
// folder: the first pass over a folder of N note files (it imports them all), quiet passes, then the first
// export (the folder removed outside: the next pass writes every note into an empty folder). Times come from
// the page's own clock: the pass itself, as the page's timeline measures it; a quiet pass is timed from a
// focus request, less its 200 ms delay, to its end. File-system calls are counted as the page sends them.
// A small folder (MIRROR_HOST_REFERENCE, 100 files) runs first in the same run: each figure is printed beside
// that reference scaled to its size, with the ratio (1.0: linear in the count), and the load average.
import { mkdir, rm, writeFile } from "node:fs/promises";
import { loadavg } from "node:os";
import { join } from "node:path";
import { openDesktopWindow, sleep } from "./desktop-window.mjs";

const bin = process.env.TOLVAR_BIN;
if (!bin) {
  console.log("mirror through the host: TOLVAR_BIN not set (make native-test), skipped");
  process.exit(0);
}

const load = () => `load ${loadavg().map((l) => l.toFixed(2)).join(" ")}`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = Number(process.env.MIRROR_HOST_RUNS ?? 5);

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

async function run(n) {
  const win = await openDesktopWindow(bin, async (home) => {
    const root = join(home, "Documents", "TolvarNotes");
    for (let f = 0; f < Math.ceil(n / 50); f++) {
      const dir = join(root, `Dossier ${f}`);
      await mkdir(dir, { recursive: true });
      for (let i = f * 50; i < Math.min(n, (f + 1) * 50); i++) {
        await writeFile(join(dir, `Note ${i}.md`), `# Note ${i}\n\n${"texte de la note ".repeat(40)}\n`);
      }
    }
  });
  const root = join(win.home, "Documents", "TolvarNotes");
  const { exec, execAsync } = win;
  try {
    const t0 = Date.now();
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
      Storage.prototype.setItem = function (k, v) { if (k.startsWith("tolvar.mirror.")) window.__saves++; return set.call(this, k, v); };`);
    const counts = async () => {
      const { calls, saves } = await exec(`return { calls: window.__calls, saves: window.__saves }`);
      const fs = Object.entries(calls).filter(([k]) => k.startsWith("plugin:fs|")).map(([k, v]) => `${k.slice(10)} ${v}`);
      return `${fs.join(", ") || "no fs call"}; record writes ${saves}`;
    };
    const reset = () => exec(`window.__calls = {}; window.__saves = 0;`);
    let synced = 0;
    while (synced < n) {
      await sleep(250);
      synced = Object.keys(JSON.parse((await exec(`return localStorage.getItem("tolvar.mirror.synced")`)) ?? "{}")).length;
      if (Date.now() - t0 > 600_000) throw new Error("first pass did not finish");
    }
    const first = await exec(`return window.__passes[0] || null`);
    console.log(`  ${n} files: first import (a note per file): the pass itself ${first ? first.ms.toFixed(0) : "?"} ms; ` +
      `${first ? scaled("import", n, first.ms) : ""}; window ready to records saved ${Date.now() - t0} ms   [${load()}]`);
    console.log(`    calls since the page's first seconds: ${await counts()}`);
    await sleep(3000); // the follow-up passes settle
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

    // First export: the folder goes away outside; the next pass finds no marker and writes every note.
    await sleep(1000);
    await reset();
    const before = await exec(`return window.__passes.length`);
    await rm(root, { recursive: true, force: true });
    await exec(`window.dispatchEvent(new Event("focus"))`);
    let exported = null;
    const t1 = Date.now();
    while (!exported) {
      await sleep(250);
      // The first pass to start after the removal writes every note; done once the records hold them all.
      const count = Object.keys(JSON.parse((await exec(`return localStorage.getItem("tolvar.mirror.synced")`)) ?? "{}")).length;
      if (count >= n) exported = await exec(`return window.__passes[arguments[0]] || null`, [before]);
      if (Date.now() - t1 > 600_000) throw new Error("first export did not finish");
    }
    console.log(`  ${n} notes: first export (empty folder): the pass itself ${exported.ms.toFixed(0)} ms; ` +
      `${scaled("export", n, exported.ms)}; target ${n === 1000 ? "≤ 3000 ms" : n === 5000 ? "≤ 15000 ms" : "none"}   [${load()}]`);
    console.log(`    calls of the export: ${await counts()}`);
  } finally {
    await win.close();
  }
}

console.log("Markdown mirror through the desktop host");
const sizes = [reference, ...(process.env.MIRROR_HOST_SIZES ?? "1000,5000").split(",").map(Number)];
for (const n of sizes) {
  try {
    await run(n);
  } catch (e) {
    console.log(`  ${n} files: failed: ${e instanceof Error ? e.message : String(e)}`);
  }
}
