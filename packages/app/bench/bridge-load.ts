// Command bridge figures under load in the real window: how long a small call is held while large file
// writes are in flight, and the host's memory after a page-script flood, each beside the same figure
// measured without the load in the same run.
import { readFileSync, writeFileSync } from "node:fs";
import { floodBridge, learnBridgeKey, type Flood } from "../e2e/support/bridgeFlood";
import { until } from "../e2e/support/patience";
import type { DesktopApp, PageImport } from "../e2e/support/webdriver";

declare const pageImport: PageImport;

export interface Holds {
  n: number;
  mean: number;
  max: number;
  /** The 99th percentile, and how many took longer than two frames (33 ms). */
  p99: number;
  overTwoFrames: number;
  /** When the longest round trip began (during the writes: ms after they were started). */
  longestAt: number;
  /** The longest the page's own main thread was held meanwhile. */
  pageGap: number;
}

export interface BigWrites {
  reference: Holds;
  during: Holds;
  referenceGap: number;
  duringGap: number;
  orderedMs: number;
  batchMs: number;
  writeMs: number;
  batchAnswer: string;
  writeAnswer: string;
}

/**
 * Round trips of get_os_username (keeps no order with the writes) with nothing in flight, then while a
 * write_text_files batch of `entries` and a write_text_file of `megabytes` are; with the longest time the
 * host's main thread was held in each case, and how long an ordered call made after them waited. The
 * files go to a folder of the notes folder, which the host watches for the page; named `*.${ext}`: with
 * "md" the page's mirror also takes every one of them as a new note made by another program.
 */
export async function bigWrites(app: DesktopApp, entries: number, megabytes: number, ext: string): Promise<BigWrites> {
  return app.run(
    async (core: string, fsModule: string, n: number, mb: number, ext: string) => {
      const { invoke } = await pageImport(core);
      const fs = await pageImport(fsModule);
      const dir = `TolvarNotes/banc-${ext}`;
      await fs.mkdir(dir, { recursive: true });
      // The page's own main thread: the longest gap between two ticks of a 2 ms timer.
      let pageGap = 0;
      let lastTick = performance.now();
      const ticker = setInterval(() => {
        const now = performance.now();
        pageGap = Math.max(pageGap, now - lastTick);
        lastTick = now;
      }, 2);
      const roundTrips = async (busy: () => boolean, atLeast: number) => {
        const times: number[] = [];
        let longestAt = 0;
        pageGap = 0;
        lastTick = performance.now();
        while (busy() || times.length < atLeast) {
          const start = performance.now();
          await invoke("get_os_username");
          times.push(performance.now() - start);
          if (times[times.length - 1] >= Math.max(...times)) longestAt = start;
        }
        const mean = times.reduce((a, b) => a + b, 0) / times.length;
        const sorted = [...times].sort((a, b) => a - b);
        const p99 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.99))];
        const overTwoFrames = times.filter((ms) => ms > 33).length;
        return { n: times.length, mean, max: Math.max(...times), p99, overTwoFrames, longestAt, pageGap };
      };
      const files = Array.from({ length: n }, (_, i) => ({ path: `${dir}/n${i}.${ext}`, text: `# Note ${i}\n\nÉté.\n` }));
      // One flat string, as a note's text comes from the document or a read of its file. `repeat` would
      // make a rope of a million pieces, which the engine flattens in one step at the first read of it:
      // a cost of the bench's own, not of any text the page sends.
      const text = Array.from({ length: Math.ceil((mb * 1e6) / 43) }, () => "Une ligne de texte accentué : été, hiver.\n").join("");
      await invoke("__test_main_gaps", { run: true });
      const reference = await roundTrips(() => false, 300);
      const referenceGap = (await invoke("__test_main_gaps", { run: false })) as number;
      await invoke("__test_main_gaps", { run: true });
      const t = performance.now();
      let pending = 2;
      const settle = (p: Promise<unknown>) =>
        p.then(
          (v) => ({ ms: performance.now() - t, answer: Array.isArray(v) ? `${v.length} results` : "answered" }),
          (e: unknown) => ({ ms: performance.now() - t, answer: String(e) }),
        ).finally(() => pending--);
      const batch = settle(fs.writeTextFiles(files));
      const write = settle(fs.writeTextFile(`${dir}/grande.${ext}`, text));
      const ordered = invoke("plugin:path|join", { paths: ["a", "b"] }).then(() => performance.now() - t);
      const during = await roundTrips(() => pending > 0, 1);
      const duringGap = (await invoke("__test_main_gaps", { run: false })) as number;
      const [b, w] = await Promise.all([batch, write]);
      clearInterval(ticker);
      during.longestAt -= t;
      return {
        reference,
        during,
        referenceGap,
        duringGap,
        orderedMs: await ordered,
        batchMs: b.ms,
        writeMs: w.ms,
        batchAnswer: b.answer,
        writeAnswer: w.answer,
      };
    },
    app.module("core"),
    app.module("fs"),
    entries,
    megabytes,
    ext,
  );
}

export interface Memory {
  referenceMiB: number;
  floodMiB: number;
  peakMiB: number;
  /** Growth of the C heap's bytes in use over the flood: what the host keeps of its arguments. */
  inUseMiB: number;
  /** Growth of the memory outside the C heap: the engine's, with its copies of the flood's messages. */
  engineMiB: number;
  droppedMiB: number;
  sentMi: number;
  taken: number;
  refusals: Record<string, number>;
}

function status(pid: number, field: string): number {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith(`${field}:`));
  return Number(line?.split(/\s+/)[1] ?? NaN) / 1024;
}

/** What the host's C allocator took from the system and what of it is in use (MiB). */
async function cHeap(app: DesktopApp): Promise<{ held: number; inUse: number }> {
  const got = await app.invoke<{ held: number; inUse: number }>("__test_malloc");
  return { held: got.held / kMiB, inUse: got.inUse / kMiB };
}
const kMiB = 1024 * 1024;

/**
 * The host's resident memory before a flood (the reference), right after it (what of its growth is in use
 * in the C heap, and what lies outside that heap), its peak during it, and after the host dropped the
 * unfinished transfers (no piece for 30 s).
 */
export async function floodMemory(app: DesktopApp, flood: Flood): Promise<Memory> {
  const key = await app.run(learnBridgeKey);
  await app.invoke("get_os_username");
  const referenceMiB = status(app.pid, "VmRSS");
  const before = await cHeap(app);
  writeFileSync(`/proc/${app.pid}/clear_refs`, "5"); // the peak starts again from here
  const outcome = await app.run(floodBridge, key, flood);
  const floodMiB = status(app.pid, "VmRSS");
  const peakMiB = status(app.pid, "VmHWM");
  const after = await cHeap(app);
  const inUseMiB = after.inUse - before.inUse;
  const engineMiB = floodMiB - referenceMiB - (after.held - before.held);
  // Dropped, the transfers' pieces are no longer in use in the C heap: most of what it held.
  await until("the flood's transfers to be dropped", async () => (await cHeap(app)).inUse < after.inUse / 2, { intervalMs: 500 });
  const droppedMiB = status(app.pid, "VmRSS");
  return { referenceMiB, floodMiB, peakMiB, inUseMiB, engineMiB, droppedMiB, sentMi: outcome.sentMi, taken: outcome.taken, refusals: outcome.refusals };
}

export interface ParsedCall {
  /** The answer the page got. */
  answer: string;
  /** Text sent, in MiB of UTF-8. */
  textMiB: number;
  /** Host RSS growth at its peak while the call was taken and parsed, and what was left once answered. */
  peakGrowthMiB: number;
  afterGrowthMiB: number;
}

/**
 * One call of `mib` MiB of arguments, `{"data": …}` for save_pdf, sent through the page's bridge as the
 * page sends any call: `objects` makes the list `[{},{},…]`, which takes some forty times its text once
 * parsed; otherwise one text of the same length, the reference, which takes about its length. save_pdf
 * answers the text with an argument error, without a dialog.
 */
export async function parsedCallMemory(app: DesktopApp, mib: number, objects: boolean): Promise<ParsedCall> {
  await app.invoke("get_os_username");
  const before = status(app.pid, "VmRSS");
  writeFileSync(`/proc/${app.pid}/clear_refs`, "5"); // the peak starts again from here
  const answer = await app.run(
    async (units: number, objects: boolean) => {
      const shell = (window as unknown as { __TOLVAR_SHELL__: { invoke(cmd: string, args: string): Promise<string> } })
        .__TOLVAR_SHELL__;
      const head = '{"data":';
      const body = objects
        ? "[" + Array.from({ length: Math.floor((units - head.length - 3) / 3) }, () => "{}").join(",") + "]"
        : '"' + "x".repeat(units - head.length - 3) + '"';
      // The shell's own entry answers with the reply's text, a refusal included.
      return shell.invoke("save_pdf", head + body + "}").then(
        (reply) => String(reply).slice(0, 240),
        (e: unknown) => String(e).slice(0, 240),
      );
    },
    mib * kMiB,
    objects,
  );
  const peak = status(app.pid, "VmHWM");
  // The refusal frees the value on a worker; what is left is read once that had time to happen.
  await new Promise((r) => setTimeout(r, 1000));
  const after = status(app.pid, "VmRSS");
  return { answer, textMiB: mib, peakGrowthMiB: peak - before, afterGrowthMiB: after - before };
}
