// Workspace store figures in Chromium: time until stored notes are loaded (whenSynced), listNotes and a
// title search over the records, at 1,000 and 10,000 notes of about 2 KB each.
import { startBenchPage } from "./bench-page.mjs";

const sizes = (process.env.STORE_BENCH_SIZES ?? "1000,10000").split(",").map(Number);

const { url, browser, close } = await startBenchPage("bench/store.html");

const ready = (page) => page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
const fmt = (ms) => `${ms.toFixed(2)} ms`.padStart(11);

try {
  // Warm Vite's module transform so the first load measured is not a cold compile.
  const warm = await browser.newPage();
  await warm.goto(url);
  await ready(warm);
  await warm.close();

  console.log("notes    loaded (whenSynced)         of which reading the db   listNotes   title search   findNoteByTitle   listFolders");
  for (const n of sizes) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await ready(page);
    await page.evaluate((count) => window.bench.seed(count), n);
    const loads = [];
    const dbs = [];
    let figures;
    for (let k = 0; k < 3; k++) {
      await page.reload();
      await ready(page);
      figures = await page.evaluate(() => window.bench.measure());
      if (figures.notes !== n) throw new Error(`expected ${n} notes after reload, found ${figures.notes}`);
      loads.push(figures.loadedMs);
      dbs.push(figures.dbMs);
    }
    const load = loads.sort((a, b) => a - b)[1];
    const db = dbs.sort((a, b) => a - b)[1];
    console.log(
      `${String(n).padStart(5)}  ${fmt(load)} (median of 3)  ${fmt(db)}              ${fmt(figures.listNotesMs)}  ${fmt(figures.titleSearchMs)}    ${fmt(figures.findByTitleMs)}     ${fmt(figures.listFoldersMs)}`,
    );
    await context.close();
  }
} finally {
  await close();
}
