// Command bridge figures in the real window (test build): invoke round trip, sequential and pipelined,
// channel throughput from a worker thread, another call's round trip while a 10 MiB save_pdf is in
// flight and while large file writes are, beside the same calls without them, and the host's memory
// after a page-script flood beside its memory before, and its memory for one call whose arguments take
// forty times their text once parsed beside a call of plain text of the same length. Timed in the page
// with performance.now(). BRIDGE_BENCH_ONLY=parsed runs the last figure alone.
import { loadavg } from "node:os";
import { bigWrites, floodMemory, parsedCallMemory, type Holds } from "./bridge-load";
import { mirrorLongNote } from "./bridge-mirror";
import { launchDesktop, type PageImport } from "../e2e/support/webdriver";

declare const pageImport: PageImport;

const app = await launchDesktop();
try {
  await app.waitFor(() => true);
  {
    // The host's memory for one call of 40 MiB: a list of empty objects, refused once its value reaches
    // the parsed bound (256 MiB), beside a text of the same length, taken whole.
    const mib = 40;
    const parsedBoundMiB = 256;
    const reference = await parsedCallMemory(app, mib, false);
    const objects = await parsedCallMemory(app, mib, true);
    const boundMiB = mib + parsedBoundMiB + 64;
    console.log(
      `one call of ${mib} MiB of [{},{},…]: host RSS growth at its peak ${objects.peakGrowthMiB.toFixed(0)} MiB,` +
        ` ${objects.afterGrowthMiB.toFixed(0)} MiB once refused | reference, one text of ${mib} MiB:` +
        ` ${reference.peakGrowthMiB.toFixed(0)} MiB at its peak, ${reference.afterGrowthMiB.toFixed(0)} MiB once answered` +
        ` | ratio of peaks ${(objects.peakGrowthMiB / reference.peakGrowthMiB).toFixed(1)}` +
        ` | bound ${boundMiB} MiB (its text + ${parsedBoundMiB} MiB parsed + 64 MiB):` +
        ` ${objects.peakGrowthMiB <= boundMiB ? "under it" : "OVER IT"}`,
    );
    console.log(`  answers: ${objects.answer} | ${reference.answer}`);
  }
  if (process.env.BRIDGE_BENCH_ONLY !== "parsed") {
    const core = app.module("core");
    const figures = await app.run(async (coreAddr: string) => {
      const { invoke, Channel } = await pageImport(coreAddr);
      for (let i = 0; i < 200; i++) await invoke("get_os_username");
      const seqN = 2000;
      let t = performance.now();
      for (let i = 0; i < seqN; i++) await invoke("get_os_username");
      const seqUs = ((performance.now() - t) * 1000) / seqN;
      const pipeN = 10000;
      t = performance.now();
      await Promise.all(Array.from({ length: pipeN }, () => invoke("get_os_username")));
      const pipeMs = performance.now() - t;
      const chN = 100000;
      const ch = new Channel();
      let got = 0;
      ch.onmessage = () => got++;
      t = performance.now();
      await invoke("__test_channel_burst", { count: chN, onMessage: ch });
      const chMs = performance.now() - t;

      // Round trips of get_os_username, one after the other, for as long as `busy` says.
      const roundTrips = async (busy: () => boolean, atLeast: number) => {
        const times: number[] = [];
        while (busy() || times.length < atLeast) {
          const start = performance.now();
          await invoke("get_os_username");
          times.push(performance.now() - start);
        }
        const mean = times.reduce((a, b) => a + b, 0) / times.length;
        return { n: times.length, mean, max: Math.max(...times) };
      };
      // 10 MiB that are not a PDF: the host parses them in full, then refuses them without a save dialog.
      const bytes = new Uint8Array(10 * 1024 * 1024);
      for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919) & 255;
      const data = Array.from(bytes);
      await invoke("__test_main_gaps", { run: true });
      const reference = await roundTrips(() => false, 200);
      const referenceGap = await invoke("__test_main_gaps", { run: false });
      await invoke("__test_main_gaps", { run: true });
      let inFlight = true;
      t = performance.now();
      const big = invoke("save_pdf", { defaultName: "banc.pdf", data }).then(
        () => "answered",
        (error: unknown) => String(error),
      );
      const sentMs = performance.now() - t;
      void big.then(() => (inFlight = false));
      const during = await roundTrips(() => inFlight, 1);
      const bigMs = performance.now() - t;
      const bigAnswer = await big;
      const duringGap = await invoke("__test_main_gaps", { run: false });
      return { seqUs, pipeN, pipeMs, chN, chMs, got, reference, during, sentMs, bigMs, bigAnswer, referenceGap, duringGap };
    }, core);
    console.log(`invoke round trip, sequential: ${figures.seqUs.toFixed(0)} µs per call`);
    console.log(
      `invoke, ${figures.pipeN} pipelined: ${figures.pipeMs.toFixed(0)} ms (${Math.round((figures.pipeN / figures.pipeMs) * 1000)} calls/s)`,
    );
    const { reference, during } = figures;
    console.log(
      `save_pdf of 10 MiB: sent in ${figures.sentMs.toFixed(0)} ms (page side), answered after ${figures.bigMs.toFixed(0)} ms: ${figures.bigAnswer}`,
    );
    console.log(
      `another call while it is in flight (${during.n} calls): mean ${during.mean.toFixed(2)} ms, max ${during.max.toFixed(1)} ms` +
        ` | reference without it (${reference.n} calls): mean ${reference.mean.toFixed(2)} ms, max ${reference.max.toFixed(1)} ms` +
        ` | ratio of means ${(during.mean / reference.mean).toFixed(1)}, of maxima ${(during.max / reference.max).toFixed(1)}`,
    );
    console.log(
      `longest the window's main thread was held: ${figures.duringGap.toFixed(1)} ms with it in flight` +
        ` | reference without it: ${figures.referenceGap.toFixed(1)} ms | ratio ${(figures.duringGap / figures.referenceGap).toFixed(1)}`,
    );
    console.log(
      `channel, ${figures.chN} messages: ${figures.chMs.toFixed(0)} ms (${Math.round((figures.chN / figures.chMs) * 1000)} messages/s, ${figures.got} received)`,
    );

    const load = () => loadavg().map((l) => l.toFixed(1)).join(" ");
    const holds = (h: Holds) =>
      `(${h.n} calls): longest ${h.max.toFixed(1)} ms, 99th percentile ${h.p99.toFixed(1)} ms, mean ${h.mean.toFixed(2)} ms,` +
      ` ${h.overTwoFrames} over 33 ms`;
    console.log(`load average before the mirror's long note: ${load()}`);
    const note = await mirrorLongNote(app, 50);
    for (const [what, h, gap] of [
      [`the mirror taking in a 50 MB note file (${note.readMs} ms)`, note.reading, note.readingGap],
      [`the mirror writing the 50 MB note again (${note.writeMs} ms)`, note.writing, note.writingGap],
    ] as const) {
      console.log(`get_os_username while ${what} ${holds(h)}`);
      console.log(
        `  reference with nothing in flight ${holds(note.reference)} | ratio of longest ${(h.max / note.reference.max).toFixed(1)}` +
          ` (target: at most ~33 ms, two frames)`,
      );
      console.log(
        `  longest the window's main thread was held: ${gap.toFixed(1)} ms | reference: ${note.referenceGap.toFixed(1)} ms` +
          ` | ratio ${(gap / note.referenceGap).toFixed(1)}; the page's: ${h.pageGap.toFixed(1)} ms | reference:` +
          ` ${note.reference.pageGap.toFixed(1)} ms | ratio ${(h.pageGap / note.reference.pageGap).toFixed(1)}` +
          ` (the longest get_os_username began ${h.longestAt.toFixed(0)} ms in)`,
      );
    }
    // Files the page's mirror leaves alone (the bridge and the folder watch only), then notes it takes in.
    for (const [ext, what] of [
      ["txt", "files the mirror leaves alone"],
      ["md", "notes the mirror then takes in as made by another program"],
    ]) {
      console.log(`load average before the writes of ${what}: ${load()}`);
      const w = await bigWrites(app, 100_000, 50, ext);
      console.log(
        `write_text_files of 100,000 entries (*.${ext}): answered after ${w.batchMs.toFixed(0)} ms (${w.batchAnswer});` +
          ` write_text_file of 50 MB: answered after ${w.writeMs.toFixed(0)} ms (${w.writeAnswer})`,
      );
      console.log(`get_os_username while they are in flight ${holds(w.during)}`);
      console.log(
        `  reference with nothing in flight ${holds(w.reference)} | ratio of longest ${(w.during.max / w.reference.max).toFixed(1)}` +
          ` (target: at most ~33 ms, two frames)`,
      );
      console.log(
        `longest the window's main thread was held: ${w.duringGap.toFixed(1)} ms with them in flight` +
          ` | reference without them: ${w.referenceGap.toFixed(1)} ms | ratio ${(w.duringGap / w.referenceGap).toFixed(1)}`,
      );
      console.log(
        `longest the page's own main thread was held: ${w.during.pageGap.toFixed(1)} ms with them in flight` +
          ` | reference without them: ${w.reference.pageGap.toFixed(1)} ms | ratio ${(w.during.pageGap / w.reference.pageGap).toFixed(1)}` +
          ` (the longest get_os_username began ${w.during.longestAt.toFixed(0)} ms after the writes)`,
      );
      console.log(`an ordered call made after them (waits for their parsing): answered after ${w.orderedMs.toFixed(0)} ms`);
    }
    console.log(`load average before the flood: ${load()}`);
    const m = await floodMemory(app, {
      transfers: 80,
      piecesEach: 80,
      pieceUnits: 64 * 1024,
      oversizedUnits: 32 * 1024 * 1024,
      command: "save_pdf",
      refusedCommand: "plugin:fs|read_file",
    });
    const refused = Object.values(m.refusals).reduce((a, b) => a + b, 0);
    console.log(
      `page-script flood of ${m.sentMi.toFixed(0)} Mi characters (unfinished transfers, oversized pieces and calls):` +
        ` ${m.taken} pieces taken, ${refused} messages refused`,
    );
    // What the host keeps for the page: the arguments in flight, at most the page's budget, and the
    // allocator's and the engine's own memory around them: 9 to 16 MiB outside the C heap after this
    // flood, where the host has the engine collect its copies of oversized messages as the next one comes.
    const budgetMiB = 288;
    const boundMiB = budgetMiB + 64;
    const growth = m.floodMiB - m.referenceMiB;
    console.log(
      `host RSS after the flood: ${m.floodMiB.toFixed(0)} MiB, peak ${m.peakMiB.toFixed(0)} MiB | reference before it: ${m.referenceMiB.toFixed(0)} MiB` +
        ` | growth ${growth.toFixed(0)} MiB, peak growth ${(m.peakMiB - m.referenceMiB).toFixed(0)} MiB, ratio ${(m.floodMiB / m.referenceMiB).toFixed(2)}` +
        ` | bound ${boundMiB} MiB (${budgetMiB} MiB of arguments in flight per page + 64 MiB): ${growth <= boundMiB ? "under it" : "OVER IT"}`,
    );
    console.log(
      `  the C heap's bytes in use grew by ${m.inUseMiB.toFixed(0)} MiB (the arguments in flight, at most ${budgetMiB} MiB,` +
        ` and the host's other work), the memory outside it by ${m.engineMiB.toFixed(0)} MiB` +
        ` (the engine's, with its copies of the messages until it collects them)`,
    );
    console.log(`host RSS once the unfinished transfers were dropped: ${m.droppedMiB.toFixed(0)} MiB`);
    for (const [text, n] of Object.entries(m.refusals)) console.log(`  ${n} × ${text}`);
    console.log(`load average at the end: ${load()}`);
  }
} finally {
  await app.close();
}
