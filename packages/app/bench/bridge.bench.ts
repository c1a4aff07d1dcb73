// Command bridge figures in the real window (test build): invoke round trip, sequential and pipelined,
// and channel throughput from a worker thread. Timed in the page with performance.now().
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
    return { seqUs, pipeN, pipeMs, chN, chMs, got };
  }, core);
  console.log(`invoke round trip, sequential: ${figures.seqUs.toFixed(0)} µs per call`);
  console.log(
    `invoke, ${figures.pipeN} pipelined: ${figures.pipeMs.toFixed(0)} ms (${Math.round((figures.pipeN / figures.pipeMs) * 1000)} calls/s)`,
  );
  console.log(
    `channel, ${figures.chN} messages: ${figures.chMs.toFixed(0)} ms (${Math.round((figures.chN / figures.chMs) * 1000)} messages/s, ${figures.got} received)`,
  );
} finally {
  await app.close();
}
