// Memory of the real program with a realistic workspace: PSS of the program and of each of its processes
// (WebKitWebProcess, WebKitNetworkProcess, others) after a restart, for an empty workspace (the same run's
// reference) and for generated realistic notes. Each workspace is written as Markdown files into a fresh
// HOME's notes folder; the first start imports them (until the page says a mirror pass is done and its records
// hold every file, then the processes are quiet), the program is closed
// and started again, and PSS is read once the restarted program is quiet, at most 300 s after the restart.
// The engine's heap after a restart varies by ±100 MB from one start to the next (it keeps the high-water mark
// its collector happened to reach): each workspace is restarted MEMORY_BENCH_RUNS times (3 by default) and the
// run with the median total is shown, with the lowest and highest totals beside it.
// The figure that counts: (PSS with the notes − PSS empty) ÷ the notes' Markdown bytes; target ≤ 6.
// Beside it, the same ratio for the anonymous part of PSS alone, which other programs on the machine do not move.
import { rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { freePort } from "./desktop-window.mjs";
import {
  folderBytes, load, markdownFileCount, realisticHome, mb, pssByProcess, startProgram, stopProgram, untilImported, untilQuiet,
} from "./program-process.mjs";

const appDir = resolve(import.meta.dirname, "..");
const repoDir = resolve(appDir, "../..");
const bin = process.env.TOLVAR_BIN ?? join(repoDir, "build/native-test/tolvar-notes");
const sizes = (process.env.MEMORY_BENCH_SIZES ?? "1000,4000").split(",").map(Number);
const settleMaxMs = Number(process.env.MEMORY_SETTLE_S ?? 300) * 1000;
const runs = Math.max(1, Number(process.env.MEMORY_BENCH_RUNS ?? 3));
const importMaxMs = 900_000;
/** One restart of an imported workspace: PSS by process once quiet. */
async function restart(home) {
  const again = startProgram(bin, home);
  const settled = await untilQuiet(again.pid, 20_000, settleMaxMs);
  const { by, total, anon } = pssByProcess(again.pid);
  await stopProgram(again);
  return { settled, by, total, anon, load: load() };
}

/** One workspace: import at a first start, then `runs` restarts; the median one, with the range of totals. */
async function measure(count) {
  const { home, notesDir, markdownBytes } = realisticHome("tolvar-memory-", count);
  try {
    // The first start imports the files: it is closed once the page says every file is a note of the
    // document and the processes are quiet, however long that takes on a loaded machine.
    const port = await freePort();
    const first = startProgram(bin, home, { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` });
    const imported = await untilImported(first.pid, port, markdownFileCount(notesDir), importMaxMs, 30_000);
    await stopProgram(first);
    const stored = folderBytes(join(home, ".local/share"));
    const measured = [];
    for (let i = 0; i < runs; i++) measured.push(await restart(home));
    measured.sort((a, b) => a.total - b.total);
    const median = measured[(measured.length - 1) >> 1];
    return { count, markdownBytes, imported, stored, ...median, lowest: measured[0].total, highest: measured.at(-1).total };
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  }
}

const row = (f) =>
  `${String(f.count).padStart(5)}  ${mb(f.markdownBytes).padStart(9)}  ${mb(f.by.program).padStart(9)}  ${mb(f.by.WebKitWebProcess).padStart(9)}` +
  `  ${mb(f.by.WebKitNetworkProcess).padStart(9)}  ${mb(f.by.others).padStart(9)}  ${mb(f.total).padStart(10)}` +
  `  ${(f.imported.ms / 1000).toFixed(0).padStart(6)} s${f.imported.quiet ? " " : "*"} ${mb(f.stored).padStart(9)}  ` +
  `${(f.settled.ms / 1000).toFixed(0).padStart(5)} s${f.settled.quiet ? " " : "*"} ${f.load.padStart(6)}   ${mb(f.lowest)} – ${mb(f.highest)}`;

console.log(`median of ${runs} restarts per workspace, with the range of their totals`);
console.log("notes   Markdown    program   web proc.  net. proc.     others   PSS total   import     stored  measured    load   range");
console.log("(* = the longest wait ran out before the processes were quiet: the figure may still grow)");
const empty = await measure(0);
console.log(row(empty));
for (const n of sizes) {
  const f = await measure(n);
  console.log(row(f));
  const ratio = (f.total - empty.total) / f.markdownBytes;
  const web = (f.by.WebKitWebProcess - empty.by.WebKitWebProcess) / f.markdownBytes;
  console.log(
    `  ${n} notes against the empty workspace of this run: +${mb(f.total - empty.total)} for ${mb(f.markdownBytes)} of Markdown, ` +
      `ratio ${ratio.toFixed(2)} (target <= 6), web process alone ${web.toFixed(2)}   load ${load()}`,
  );
  // The anonymous part alone: what the shared libraries' PSS does not move (see processTree).
  console.log(
    `  anonymous memory: ${mb(f.anon)} against ${mb(empty.anon)} empty, +${mb(f.anon - empty.anon)}, ` +
      `ratio ${((f.anon - empty.anon) / f.markdownBytes).toFixed(2)}`,
  );
}
