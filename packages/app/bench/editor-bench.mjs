// Live-preview editor figures in Chromium: time from a keystroke (or a cursor move) to the
// updated, laid-out editor, median and 95th percentile, at notes of 10 KB, 100 KB and 1 MB.
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { createServer } from "vite";

const appDir = resolve(import.meta.dirname, "..");
const sizes = (process.env.EDITOR_BENCH_SIZES ?? "10000,100000,1000000").split(",").map(Number);
const rounds = Number(process.env.EDITOR_BENCH_ROUNDS ?? 200);

const vite = await createServer({
  root: appDir,
  configFile: join(appDir, "vite.config.ts"),
  server: { port: 0, host: "127.0.0.1", hmr: false },
  logLevel: "error",
});
await vite.listen();
const url = `http://127.0.0.1:${vite.httpServer.address().port}/bench/editor.html`;
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
});
const fmt = (ms) => `${ms.toFixed(2)} ms`.padStart(10);

try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  await page.goto(url);
  await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
  // One small warm-up run so the figures are not those of cold code.
  await page.evaluate(() => window.bench.measure(10000, 30));
  console.log(`note size   keystroke median   keystroke p95   cursor move median   cursor move p95   (${rounds} of each)`);
  for (const n of sizes) {
    const r = await page.evaluate(([b, k]) => window.bench.measure(b, k), [n, rounds]);
    console.log(
      `${String(Math.round(r.bytes / 1000)).padStart(6)} KB   ${fmt(r.keyMedian)}       ${fmt(r.keyP95)}      ${fmt(r.moveMedian)}         ${fmt(r.moveP95)}`,
    );
  }
} finally {
  await browser.close();
  await vite.close();
}
