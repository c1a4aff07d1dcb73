// Command bridge figures in the real window (test build): invoke round trip, sequential and pipelined,
// channel throughput from a worker thread, and another call's round trip while a 10 MiB save_pdf is in
// flight beside the same calls without it. Timed in the page with performance.now().
import { launchDesktop, type PageImport } from "../e2e/support/webdriver";

declare const pageImport: PageImport;

const app = await launchDesktop();
try {
  await app.waitFor(() => true);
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
} finally {
  await app.close();
}
