// Notes sidebar figures in Chromium: React render time of one title change, one text change (after the
// 300 ms debounce) and one search keystroke, with 1,000 and 5,000 notes all at the root; and the time
// to read and arrange the records (listNotes, listFolders, the tree model) once.
import { startBenchPage } from "./bench-page.mjs";

const sizes = (process.env.SIDEBAR_BENCH_SIZES ?? "1000,5000").split(",").map(Number);

const { url, browser, close } = await startBenchPage("bench/sidebar.html");
const fmt = (ms) => `${ms.toFixed(1)} ms`.padStart(10);
try {
  console.log("notes   title change   text change   search keystroke   of which reading the records   (React render time, median of 5, dev build)");
  for (const n of sizes) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(url);
    await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
    const f = await page.evaluate((count) => window.bench.run(count), n);
    console.log(`${String(f.n).padStart(5)}  ${fmt(f.titleMs)}     ${fmt(f.textMs)}    ${fmt(f.searchMs)}         ${fmt(f.readMs)}`);
    await page.close();
  }
} finally {
  await close();
}
