// The mirror's own path with a long note, in the real window: a note file of some megabytes moved into
// the notes folder (the mirror reads it, hashes it and makes a note of it), then the folder taken away
// (the next pass writes every note again, the long one among them, from the workspace document). Meanwhile
// the page makes get_os_username round trips one after the other; they, the page's main thread and the
// window's are measured as in bridge-load.ts, beside the same with nothing in flight.
import { mkdir, rename, rm, stat, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { until } from "../e2e/support/patience";
import type { DesktopApp, PageImport } from "../e2e/support/webdriver";
import type { Holds } from "./bridge-load";

declare const pageImport: PageImport;

export interface MirrorLongNote {
  reference: Holds;
  referenceGap: number;
  reading: Holds;
  readingGap: number;
  writing: Holds;
  writingGap: number;
  readMs: number;
  writeMs: number;
}

/** Starts the round trips in the page (they go on until `stopCalls`), with the window's gaps measured. */
function startCalls(app: DesktopApp): Promise<void> {
  return app.run(async (core: string) => {
    const { invoke } = await pageImport(core);
    const probe = { on: true, times: [] as number[], starts: [] as number[], pageGap: 0, t0: performance.now(), done: Promise.resolve() };
    let lastTick = performance.now();
    const ticker = setInterval(() => {
      const now = performance.now();
      probe.pageGap = Math.max(probe.pageGap, now - lastTick);
      lastTick = now;
    }, 2);
    await invoke("__test_main_gaps", { run: true });
    probe.done = (async () => {
      while (probe.on) {
        const start = performance.now();
        await invoke("get_os_username");
        probe.times.push(performance.now() - start);
        probe.starts.push(start - probe.t0);
      }
      clearInterval(ticker);
    })();
    (window as unknown as { __calls: typeof probe }).__calls = probe;
  }, app.module("core"));
}

function stopCalls(app: DesktopApp): Promise<{ holds: Holds; gap: number }> {
  return app.run(async (core: string) => {
    const { invoke } = await pageImport(core);
    const probe = (window as unknown as { __calls: { on: boolean; times: number[]; starts: number[]; pageGap: number; done: Promise<void> } }).__calls;
    probe.on = false;
    await probe.done;
    const gap = (await invoke("__test_main_gaps", { run: false })) as number;
    const { times } = probe;
    const max = Math.max(...times);
    const sorted = [...times].sort((a, b) => a - b);
    const holds = {
      n: times.length,
      mean: times.reduce((a, b) => a + b, 0) / times.length,
      max,
      p99: sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.99))],
      overTwoFrames: times.filter((ms) => ms > 33).length,
      longestAt: probe.starts[times.indexOf(max)],
      pageGap: probe.pageGap,
    };
    return { holds, gap };
  }, app.module("core"));
}

/** What `measure` costs the other calls, from its start until it resolves. */
async function measured(app: DesktopApp, measure: () => Promise<void>) {
  await startCalls(app);
  const t = Date.now();
  await measure();
  const ms = Date.now() - t;
  const { holds, gap } = await stopCalls(app);
  return { holds, gap, ms };
}

export async function mirrorLongNote(app: DesktopApp, megabytes: number): Promise<MirrorLongNote> {
  const root = join(app.home, "Documents", "TolvarNotes");
  const staged = join(app.home, "staging", "Grande note.md");
  const line = "Une ligne de texte accentué : été, hiver.\n";
  const text = Array.from({ length: Math.ceil((megabytes * 1e6) / 43) }, () => line).join("");
  const bytes = Buffer.byteLength(text);
  await mkdir(join(app.home, "staging"), { recursive: true });
  await writeFile(staged, text);
  // The records name the file once the note is made (the key folds case on a disk that does).
  const recorded = () => app.run(() => /grande note\.md/i.test(localStorage.getItem("tolvar.mirror.synced") ?? ""));
  const written = () =>
    stat(join(root, "Grande note.md")).then(
      (s) => s.size === bytes,
      () => false,
    );

  // The reference polls as the other two do.
  const idleEnd = Date.now() + 1500;
  const idle = await measured(app, async () => {
    await until("the reference's time", async () => !(await recorded()) && Date.now() > idleEnd);
  });
  const read = await measured(app, async () => {
    await rename(staged, join(root, "Grande note.md"));
    await until("the long note to be taken in", recorded);
  });
  // The folder goes away in one step before it is deleted: the running passes write into it meanwhile.
  const aside = join(app.home, "removed-mirror");
  const write = await measured(app, async () => {
    await rename(root, aside);
    await rm(aside, { recursive: true, force: true, maxRetries: 5 });
    await app.run(() => void window.dispatchEvent(new Event("focus")));
    await until("the long note to be written again", async () => (await written()) && (await recorded()));
  });
  return {
    reference: idle.holds,
    referenceGap: idle.gap,
    reading: read.holds,
    readingGap: read.gap,
    writing: write.holds,
    writingGap: write.gap,
    readMs: read.ms,
    writeMs: write.ms,
  };
}
