// Memory of the real program with a realistic workspace: PSS of the program and of each of its processes
// (WebKitWebProcess, WebKitNetworkProcess, others) after a restart, for an empty workspace (the same run's
// reference) and for generated realistic notes. Each workspace is written as Markdown files into a fresh
// HOME's notes folder; the first start imports them (until the processes are quiet), the program is closed
// and started again, and PSS is read once the restarted program is quiet, at most 300 s after the restart.
// The engine's heap after a restart varies by ±100 MB from one start to the next (it keeps the high-water mark
// its collector happened to reach): each workspace is restarted MEMORY_BENCH_RUNS times (3 by default) and the
// run with the median total is shown, with the lowest and highest totals beside it.
// The figure that counts: (PSS with the notes − PSS empty) ÷ the notes' Markdown bytes; target ≤ 6.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";

const appDir = resolve(import.meta.dirname, "..");
const repoDir = resolve(appDir, "../..");
const bin = process.env.TOLVAR_BIN ?? join(repoDir, "build/native-test/tolvar-notes");
const sizes = (process.env.MEMORY_BENCH_SIZES ?? "1000,4000").split(",").map(Number);
const settleMaxMs = Number(process.env.MEMORY_SETTLE_S ?? 300) * 1000;
const runs = Math.max(1, Number(process.env.MEMORY_BENCH_RUNS ?? 3));
const importMaxMs = 900_000;
const tick = 100; // clock ticks per second of /proc/<pid>/stat on Linux
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const load = () => loadavg()[0].toFixed(2);
const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;

function readProc(pid, file) {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return null;
  }
}

/** The program's process and every descendant, with name, PSS in bytes and CPU time in ticks. */
function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readProc(entry, "stat");
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const ppid = Number(fields[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const out = [];
  const walk = (pid) => {
    const stat = readProc(pid, "stat");
    if (stat) {
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const pss = /^Pss:\s+(\d+) kB/m.exec(readProc(pid, "smaps_rollup") ?? "");
      const name = (readProc(pid, "comm") ?? "?").trim();
      out.push({ pid, name, pss: pss ? Number(pss[1]) * 1024 : 0, cpu: Number(fields[11]) + Number(fields[12]) });
    }
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return out;
}

/**
 * Waits until the tree used under 2% of a core over 10 s (after at least `minMs`), or `maxMs`; answers the
 * elapsed ms and whether it was quiet.
 */
async function untilQuiet(pid, minMs, maxMs) {
  const t0 = Date.now();
  const window = 10_000;
  const samples = [];
  while (Date.now() - t0 < maxMs) {
    const cpu = processTree(pid).reduce((s, p) => s + p.cpu, 0);
    samples.push({ at: Date.now(), cpu });
    const old = samples.find((s) => s.at >= Date.now() - window - 600);
    if (Date.now() - t0 >= minMs && old && Date.now() - old.at >= window - 600) {
      const share = (cpu - old.cpu) / tick / ((Date.now() - old.at) / 1000);
      if (share < 0.02) return { ms: Date.now() - t0, quiet: true };
    }
    await sleep(1000);
  }
  return { ms: Date.now() - t0, quiet: false };
}

function start(home) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
  };
  delete env.SHELL_SINGLE_INSTANCE_TEST_SUFFIX; // a lock private to this process
  return spawn(bin, [], { env, stdio: "ignore" });
}

/** Closes the program as a user would (SIGTERM), its WebKit processes with it; kills what stays after 30 s. */
async function stop(child) {
  const pids = processTree(child.pid).map((p) => p.pid);
  const exited = new Promise((ok) => child.once("exit", ok));
  child.kill("SIGTERM");
  await Promise.race([exited, sleep(30_000)]);
  for (let i = 0; i < 100 && pids.some((pid) => readProc(pid, "stat")); i++) await sleep(100);
  for (const pid of pids) if (readProc(pid, "stat")) process.kill(pid, "SIGKILL");
}

function folderBytes(dir) {
  let total = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    total += entry.isDirectory() ? folderBytes(path) : statSync(path).size;
  }
  return total;
}

/** One restart of an imported workspace: PSS by process once quiet. */
async function restart(home) {
  const again = start(home);
  const settled = await untilQuiet(again.pid, 20_000, settleMaxMs);
  const tree = processTree(again.pid);
  await stop(again);
  const by = { program: 0, WebKitWebProcess: 0, WebKitNetworkProcess: 0, others: 0 };
  for (const p of tree) {
    if (p.pid === again.pid) by.program += p.pss;
    else if (p.name.startsWith("WebKitWebProces")) by.WebKitWebProcess += p.pss;
    else if (p.name.startsWith("WebKitNetworkPr")) by.WebKitNetworkProcess += p.pss;
    else by.others += p.pss;
  }
  const total = Object.values(by).reduce((a, b) => a + b, 0);
  return { settled, by, total, load: load() };
}

/** One workspace: import at a first start, then `runs` restarts; the median one, with the range of totals. */
async function measure(count) {
  const home = mkdtempSync(join(tmpdir(), "tolvar-memory-"));
  const notesDir = join(home, "Documents/TolvarNotes");
  mkdirSync(notesDir, { recursive: true });
  try {
    if (count > 0) execFileSync("sh", [join(repoDir, "bench/realistic-workspace.sh"), String(count), notesDir], { stdio: "ignore" });
    const markdownBytes = count > 0 ? folderBytes(notesDir) : 0;
    const first = start(home);
    const imported = await untilQuiet(first.pid, 15_000, importMaxMs);
    await stop(first);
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
}
