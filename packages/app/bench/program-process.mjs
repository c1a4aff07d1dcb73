// The real program (test build) as a bench runs it: started with a throw-away HOME, its process tree read
// from /proc (PSS, CPU time), waited on until quiet or until the page says the Markdown import is done, and
// closed as a user would.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, statSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { connectInspector, evaluate } from "./inspector.mjs";

const tick = 100; // clock ticks per second of /proc/<pid>/stat on Linux
export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
export const load = () => loadavg()[0].toFixed(2);
export const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;

function readProc(pid, file) {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return null;
  }
}

/**
 * The program's process and every descendant, with name, PSS and its anonymous part in bytes (the part no
 * other program shares: the PSS of shared libraries moves with how many other WebKit programs run), and CPU
 * time in ticks.
 */
export function processTree(root) {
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
      const rollup = readProc(pid, "smaps_rollup") ?? "";
      const kB = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? 0) * 1024;
      const name = (readProc(pid, "comm") ?? "?").trim();
      out.push({ pid, name, pss: kB("Pss"), anon: kB("Pss_Anon"), cpu: Number(fields[11]) + Number(fields[12]) });
    }
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return out;
}

/** PSS of the tree by kind of process, and their total; `anon`: the anonymous part of the total. */
export function pssByProcess(root) {
  const by = { program: 0, WebKitWebProcess: 0, WebKitNetworkProcess: 0, others: 0 };
  let anon = 0;
  for (const p of processTree(root)) {
    if (p.pid === root) by.program += p.pss;
    else if (p.name.startsWith("WebKitWebProces")) by.WebKitWebProcess += p.pss;
    else if (p.name.startsWith("WebKitNetworkPr")) by.WebKitNetworkProcess += p.pss;
    else by.others += p.pss;
    anon += p.anon;
  }
  return { by, anon, total: Object.values(by).reduce((a, b) => a + b, 0) };
}

/**
 * Waits until the tree used under 2% of a core over 10 s (after at least `minMs`), or `maxMs`; answers the
 * elapsed ms and whether it was quiet.
 */
export async function untilQuiet(pid, minMs, maxMs) {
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

/**
 * The page's own account of the import, read through the inspector: whether a mirror pass has completed
 * (its measure on the performance timeline), how many files the mirror's stored records hold (the full
 * record and the journal a pass writes slice by slice, each entry a file whose note is in the document), and
 * the count and bytes of the stored document's records.
 */
export const importProgress = `(() => {
  const count = (key) => { try { return Object.keys(JSON.parse(localStorage.getItem(key) ?? "{}")).length; } catch { return 0; } };
  let files = count("tolvar.mirror.synced");
  const journal = Number(localStorage.getItem("tolvar.mirror.synced.journal") ?? 0) || 0;
  for (let i = 0; i < journal; i++) files += count("tolvar.mirror.synced.journal." + i);
  const passes = performance.getEntriesByName("tolvar:mirror-pass").length;
  return new Promise((ok) => {
    const open = indexedDB.open("tolvar-notes-workspace");
    // Not made here if the page has not made it yet: an empty one would leave the page no upgrade to run.
    open.onupgradeneeded = () => open.transaction.abort();
    open.onerror = () => ok({ passes, files, records: -1, bytes: -1 });
    open.onsuccess = () => {
      const db = open.result;
      const all = db.transaction("updates").objectStore("updates").getAll();
      all.onsuccess = () => {
        const sizes = all.result.map((v) => v.size ?? v.byteLength ?? 0);
        db.close();
        ok({ passes, files, records: sizes.length, bytes: sizes.reduce((a, b) => a + b, 0) });
      };
    };
  });
})()`;

/**
 * Waits until the page says the import is done (a completed mirror pass whose records hold at least `files`
 * files, and the stored document's records the same at two reads 2 s apart: its writes have landed), at most
 * `maxMs`; then until the processes are quiet, at most `quietMs` more (a page at rest may still tick).
 * Answers the elapsed ms, whether the page said so, and the last progress read.
 */
export async function untilImported(pid, inspectorPort, files, maxMs, quietMs) {
  const t0 = Date.now();
  let progress = { passes: 0, files: 0, records: -1, bytes: -1 };
  let before = progress;
  const done = () =>
    progress.passes > 0 && progress.files >= files && progress.records > 0 &&
    progress.records === before.records && progress.bytes === before.bytes;
  // One connection while it answers: a page loaded again (a first start's set-up) comes back as a new target.
  let inspector = null;
  while (!done() && Date.now() - t0 < maxMs) {
    inspector ??= await connectInspector(inspectorPort, maxMs).catch(() => null);
    const read = inspector && (await evaluate(inspector, importProgress, 20_000).catch(() => null));
    if (read) [before, progress] = [progress, read];
    else {
      inspector?.close();
      inspector = null;
    }
    if (!done()) await sleep(2000);
  }
  inspector?.close();
  await untilQuiet(pid, 0, quietMs);
  return { ms: Date.now() - t0, quiet: done(), progress };
}

/** Starts the program with a throw-away HOME and the environment given (an inspector port, say). */
export function startProgram(bin, home, extraEnv = {}) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    ...extraEnv,
  };
  delete env.SHELL_SINGLE_INSTANCE_TEST_SUFFIX; // a lock private to this process
  return spawn(bin, [], { env, stdio: "ignore" });
}

/** Closes the program as a user would (SIGTERM), its WebKit processes with it; kills what stays after 30 s. */
export async function stopProgram(child) {
  const pids = processTree(child.pid).map((p) => p.pid);
  const exited = new Promise((ok) => child.once("exit", ok));
  child.kill("SIGTERM");
  await Promise.race([exited, sleep(30_000)]);
  for (let i = 0; i < 100 && pids.some((pid) => readProc(pid, "stat")); i++) await sleep(100);
  for (const pid of pids) if (readProc(pid, "stat")) process.kill(pid, "SIGKILL");
}

export function folderBytes(dir) {
  let total = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    total += entry.isDirectory() ? folderBytes(path) : statSync(path).size;
  }
  return total;
}

export function markdownFileCount(dir) {
  let n = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.isDirectory()) n += markdownFileCount(join(dir, entry.name));
    else if (entry.name.endsWith(".md")) n++;
  }
  return n;
}

/**
 * A throw-away HOME whose notes folder holds `count` generated realistic notes as Markdown files (none for
 * 0); answers the HOME, the notes folder and its Markdown bytes.
 */
export function realisticHome(prefix, count) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const notesDir = join(home, "Documents/TolvarNotes");
  mkdirSync(notesDir, { recursive: true });
  const script = resolve(import.meta.dirname, "../../../bench/realistic-workspace.sh");
  if (count > 0) execFileSync("sh", [script, String(count), notesDir], { stdio: "ignore" });
  return { home, notesDir, markdownBytes: count > 0 ? folderBytes(notesDir) : 0 };
}
