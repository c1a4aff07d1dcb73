// First search index in Chromium at 1,000 and 10,000 notes of about 2 KB: time from the search module's
// load to the first answer with free words, main-thread tasks over 50 ms meanwhile, and as references of the
// same run the same notes indexed at once on the page's thread by our index and by plain MiniSearch. The
// words of a large first build are shared between workers (by the cores the page sees); the same build in
// one worker is measured too. Target at 10,000 notes: ready within 3 s on a quiet machine, no task over 50 ms.
// Then generated realistic workspaces of 1,000 and 4,000 notes (9.6 and 37.7 MB, long-tailed sizes, code,
// identifiers and a large vocabulary), with the same references of the same notes.
import { loadavg } from "node:os";
import { startBenchPage } from "./bench-page.mjs";

const sizes = (process.env.INDEX_BENCH_SIZES ?? "1000,10000").split(",").map(Number);
const realisticSizes = (process.env.INDEX_BENCH_REALISTIC ?? "1000,4000").split(",").filter(Boolean).map(Number);
const load = () => loadavg()[0].toFixed(2);
const { url, browser, close } = await startBenchPage("bench/search-index.html");
try {
  const warm = await browser.newPage();
  await warm.goto(url);
  await warm.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
  await warm.close();
  /** One first build in a fresh page; `cores`, when given, is the core count the page sees. */
  const measure = async (n, cores, realistic = false) => {
    const context = await browser.newContext();
    const page = await context.newPage();
    if (cores) await page.addInitScript((c) => Object.defineProperty(navigator, "hardwareConcurrency", { value: c }), cores);
    await page.goto(url);
    await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
    const f = await page.evaluate(([count, r]) => window.bench.run(count, r), [n, realistic]);
    await context.close();
    if (!f.sameAnswer) throw new Error("the first answer differs from the reference index's answer");
    if (f.miniHits === 0) throw new Error("plain MiniSearch found nothing for the query");
    return f;
  };
  const runs = [...sizes.map((n) => [n, false]), ...realisticSizes.map((n) => [n, true])];
  for (const [n, realistic] of runs) {
    const f = await measure(n, undefined, realistic);
    const one = f.wordWorkers > 1 ? await measure(n, 1, realistic) : f;
    console.log(
      `${String(n).padStart(5)} ${realistic ? "realistic" : "uniform"} notes: first index ready ${f.readyMs.toFixed(0)} ms with ${f.wordWorkers} word worker(s) ` +
        `(target at 10,000: <= 3000 ms quiet), in one worker ${one.readyMs.toFixed(0)} ms; ` +
        `reference, our index built at once on the page's thread ${f.referenceMs.toFixed(0)} ms, ratio ${(f.readyMs / f.referenceMs).toFixed(2)}; ` +
        `plain MiniSearch over the same notes ${f.miniSearchMs.toFixed(0)} ms, ratio ${(f.readyMs / f.miniSearchMs).toFixed(2)}; ` +
        `main-thread tasks over 50 ms meanwhile (target 0): ${f.longTasks} (longest ${f.longestMs.toFixed(0)} ms)` +
        (one === f ? "" : `, in one worker ${one.longTasks} (longest ${one.longestMs.toFixed(0)} ms)`) +
        `; load ${load()}`,
    );
  }
} finally {
  await close();
}
