// A large workspace in the real program (test build): for LARGE_NOTES generated realistic notes (50,000 by
// default) and, in the same run, LARGE_REFERENCE notes (4,000) and the empty workspace, each written as
// Markdown files into a fresh HOME:
//   import peak     - the highest PSS of the program's processes while its first start imports the files
//                     (until the page says the import is done), less nothing: the empty workspace's row is
//                     the reference, and the ratio (peak - empty peak) / Markdown bytes is printed (target <= 6);
//   restart usable  - from launch of a restart until the page shows the sidebar's note rows and the first
//                     view (target <= 15 s at 50,000); LARGE_RESTARTS restarts (2), since a later one may
//                     differ from the first;
//   longest task    - the longest stretch the page's main thread was held during the LARGE_AFTER_S seconds
//                     (60) after that, and the web process's CPU share meanwhile (target: no task > 100 ms);
//   graph, palette, search - the time from the action (the graph's shortcut, a note's title typed into the
//                     palette, a word of it typed into the sidebar's search) to the painted answer, with the
//                     longest task meanwhile (target <= 1 s each).
// Every wait is bounded (LARGE_IMPORT_MAX_S 5400, LARGE_RESTART_MAX_S 900, LARGE_ACTION_MAX_S 120); a figure
// whose wait ran out is marked "*".
import { rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { freePort } from "./desktop-window.mjs";
import { connectInspector, evaluate } from "./inspector.mjs";
import { importProgressExpr, installProbes, usableExpr } from "./large-probes.mjs";
import {
  load, markdownFileCount, mb, processTree, pssByProcess, realisticHome, sleep, startProgram, stopProgram, untilQuiet,
} from "./program-process.mjs";

const appDir = resolve(import.meta.dirname, "..");
const bin = process.env.TOLVAR_BIN ?? join(appDir, "../../build/native-test/tolvar-notes");
const env = (name, fallback) => Number(process.env[name] ?? fallback);
const large = env("LARGE_NOTES", 50_000);
const reference = env("LARGE_REFERENCE", 4000);
const restarts = Math.max(1, env("LARGE_RESTARTS", 2));
const importMaxMs = env("LARGE_IMPORT_MAX_S", 5400) * 1000;
const restartMaxMs = env("LARGE_RESTART_MAX_S", 900) * 1000;
const actionMaxMs = env("LARGE_ACTION_MAX_S", 120) * 1000;
const afterMs = env("LARGE_AFTER_S", 60) * 1000;

/** The first start: imports the files, sampling the processes' PSS every second; answers the peak. */
async function firstStart(home, notesDir) {
  const port = await freePort();
  const child = startProgram(bin, home, { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` });
  let peak = 0;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, pssByProcess(child.pid).total);
      await sleep(1000);
    }
  })();
  const imported = await untilImported(child.pid, port, markdownFileCount(notesDir));
  sampling = false;
  await sampler;
  await stopProgram(child);
  return { peak, imported };
}

/**
 * Waits until the page says the import is done: a mirror pass completed, the dashboard counts every file as
 * a note and the stored document's record count is the same at two reads 5 s apart (its writes landed); then
 * until the processes are quiet (at most 30 s more). Bounded by LARGE_IMPORT_MAX_S.
 */
async function untilImported(pid, port, files) {
  const t0 = Date.now();
  let inspector = null;
  let before = null;
  let progress = null;
  const done = () => progress && before && progress.passes > 0 && progress.notes >= files && progress.records > 0 && progress.records === before.records;
  while (!done() && Date.now() - t0 < importMaxMs) {
    inspector ??= await connectInspector(port, importMaxMs).catch(() => null);
    const read = inspector && (await ask(inspector, importProgressExpr, 20_000));
    if (read) [before, progress] = [progress, read];
    if (!done()) await sleep(5000);
  }
  inspector?.close();
  await untilQuiet(pid, 0, 30_000);
  return { ms: Date.now() - t0, quiet: Boolean(done()), progress };
}

/** Evaluates, answering null when the page does not answer in time (a held main thread). */
const ask = (inspector, expr, timeoutMs) => evaluate(inspector, expr, timeoutMs).catch(() => null);

const webCpu = (pid) => processTree(pid).filter((p) => p.name.startsWith("WebKitWebProces")).reduce((s, p) => s + p.cpu, 0);

/** One restart: time to usable, then the longest task and CPU share after it, then graph, palette, search. */
async function restart(home, timedActions) {
  const port = await freePort();
  const t0 = Date.now();
  const child = startProgram(bin, home, { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` });
  try {
    let inspector = null;
    let usable = null;
    while (!usable && Date.now() - t0 < restartMaxMs) {
      inspector ??= await connectInspector(port, restartMaxMs).catch(() => null);
      usable = inspector && (await ask(inspector, usableExpr, 5000));
      if (!usable) await sleep(100);
    }
    const out = { usableMs: usable ? usable.at - t0 : Date.now() - t0, usable: Boolean(usable), late: Boolean(usable?.late) };
    if (!usable) return out;
    await ask(inspector, installProbes, 60_000);
    await ask(inspector, "__large.startGaps()", 60_000);
    const cpu0 = webCpu(child.pid);
    await sleep(afterMs);
    const stopped = Date.now();
    out.longestAfterMs = await ask(inspector, "__large.stopGaps()", restartMaxMs);
    out.heldAfterStopMs = Date.now() - stopped;
    out.cpuShare = (webCpu(child.pid) - cpu0) / 100 / (afterMs / 1000);
    if (timedActions) {
      const { title, word } = (await ask(inspector, "__large.sample()", actionMaxMs)) ?? { title: "", word: "" };
      out.search = await ask(inspector, `__large.search(${JSON.stringify(word)}, ${actionMaxMs})`, actionMaxMs * 2);
      out.palette = await ask(inspector, `__large.palette(${JSON.stringify(title)}, ${actionMaxMs})`, actionMaxMs * 2);
      out.graph = await ask(inspector, `__large.graph(${actionMaxMs})`, actionMaxMs * 2);
    }
    inspector?.close();
    return out;
  } finally {
    await stopProgram(child);
  }
}

async function measure(count) {
  const { home, notesDir, markdownBytes } = realisticHome("tolvar-large-", count);
  try {
    const first = await firstStart(home, notesDir);
    const runs = [];
    for (let i = 0; i < restarts; i++) runs.push(await restart(home, count > 0 && i === restarts - 1));
    return { count, markdownBytes, ...first, runs };
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  }
}

const s = (ms) => (ms == null || Number.isNaN(ms) ? "  —  " : `${(ms / 1000).toFixed(2)} s`);
const ratio = (a, b) => (a > 0 && b > 0 ? `×${(a / b).toFixed(2)}` : "—");

console.log(`large workspace: ${large} realistic notes beside ${reference} and the empty workspace, same run; load ${load()}`);
const results = [];
for (const n of [0, reference, large]) {
  const r = await measure(n);
  results.push(r);
  console.log(`${n} notes (${mb(r.markdownBytes)} Markdown): import ${s(r.imported.ms)}${r.imported.quiet ? "" : "*"}, peak PSS ${mb(r.peak)}   load ${load()}`);
  r.runs.forEach((run, i) => {
    console.log(`  restart ${i + 1}: usable ${s(run.usableMs)}${run.usable ? "" : "*"}${run.late ? " (or sooner)" : ""}, longest task in the ${afterMs / 1000} s after ${s(run.longestAfterMs)}` +
      ` (page answered ${s(run.heldAfterStopMs)} late), web process CPU ${run.cpuShare == null ? "—" : `${(run.cpuShare * 100).toFixed(0)} %`}`);
    for (const k of ["search", "palette", "graph"]) {
      const a = run[k];
      if (a) console.log(`    ${k.padEnd(7)} ${s(a.ms)}${a.answered ? "" : "*"} (longest task ${s(a.longestMs)})${a.headers ? ` headers seen: ${a.headers.join(" | ")}` : ""}`);
    }
  });
}
const [empty, ref, big] = results;
const grow = (r) => (r.peak - empty.peak) / r.markdownBytes;
console.log("\nsummary (the large workspace beside the reference of this run, and the ratio):");
console.log(`  import peak over empty ÷ Markdown bytes: ${grow(big).toFixed(2)} beside ${grow(ref).toFixed(2)} (target <= 6); peak ${mb(big.peak)} beside ${mb(ref.peak)}, ${ratio(big.peak, ref.peak)}`);
big.runs.forEach((run, i) => {
  const r = ref.runs[i];
  console.log(`  restart ${i + 1} usable: ${s(run.usableMs)} beside ${s(r.usableMs)}, ${ratio(run.usableMs, r.usableMs)} (target <= 15 s); empty ${s(empty.runs[i].usableMs)}`);
  console.log(`  restart ${i + 1} longest task after: ${s(run.longestAfterMs)} beside ${s(r.longestAfterMs)}, ${ratio(run.longestAfterMs, r.longestAfterMs)} (target <= 0.1 s)`);
});
const lastBig = big.runs.at(-1);
const lastRef = ref.runs.at(-1);
for (const k of ["graph", "palette", "search"]) {
  console.log(`  ${k}: ${s(lastBig[k]?.ms)} beside ${s(lastRef[k]?.ms)}, ${ratio(lastBig[k]?.ms, lastRef[k]?.ms)} (target <= 1 s)`);
}
console.log(`load ${load()}`);
