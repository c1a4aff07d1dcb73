// Live-preview editor figures in Chromium: time from a keystroke (or an Enter, or a cursor move) to the
// updated, laid-out editor, median and 95th percentile, at notes of 10 KB, 100 KB and 1 MB.
import { loadavg } from "node:os";
import { startBenchPage } from "./bench-page.mjs";

const sizes = (process.env.EDITOR_BENCH_SIZES ?? "10000,100000,1000000").split(",").map(Number);
const rounds = Number(process.env.EDITOR_BENCH_ROUNDS ?? 200);

const { url, browser, close } = await startBenchPage("bench/editor.html");
const fmt = (ms) => `${ms.toFixed(2)} ms`.padStart(10);

try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  await page.goto(url);
  await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
  // One small warm-up run so the figures are not those of cold code.
  await page.evaluate(() => window.bench.measure(10000, 30));
  console.log(`note size   keystroke median   keystroke p95   Enter median   Enter p95   cursor move median   cursor move p95   parse reaches screen   load (1 min)   (${rounds} of each)`);
  for (const n of sizes) {
    const r = await page.evaluate(([b, k]) => window.bench.measure(b, k), [n, rounds]);
    console.log(
      `${String(Math.round(r.bytes / 1000)).padStart(6)} KB   ${fmt(r.keyMedian)}       ${fmt(r.keyP95)}      ${fmt(r.enterMedian)}   ${fmt(r.enterP95)}   ${fmt(r.moveMedian)}         ${fmt(r.moveP95)}   ${fmt(r.settleMs)}             ${loadavg()[0].toFixed(1)}`,
    );
  }
} finally {
  await close();
}
