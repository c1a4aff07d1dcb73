// Workspace store figures in Chromium: time until stored notes are loaded (whenSynced) and until the notes
// sidebar, mounted at start, first shows its rows; listNotes and a title search over the records; at 1,000
// and 10,000 notes of about 2 KB each, the 10,000-note figures as ratios to the 1,000-note ones; then generated
// realistic workspaces of 1,000 and 4,000 notes (long-tailed sizes, 9.6 and 37.7 MB, imported as the folder
// mirror does), each as a ratio to the uniform figures of the same run.
//
// The database is filled the way use leaves it: notes written edit by edit over ten sessions (page
// loads, each its own document client), earlier notes revisited, the persistence compacting as it goes,
// and a last short session whose few hundred small updates are still uncompacted when the page reloads.
import { loadavg } from "node:os";
import { startBenchPage } from "./bench-page.mjs";

const sizes = (process.env.STORE_BENCH_SIZES ?? "1000,10000").split(",").map(Number);
const runs = Number(process.env.STORE_BENCH_RUNS ?? 5);
const realisticSizes = (process.env.STORE_BENCH_REALISTIC ?? "1000,4000").split(",").filter(Boolean).map(Number);
const sessions = 10;

const { url, browser, close } = await startBenchPage("bench/store.html");

const ready = (page) => page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
const ms = (v) => `${v.toFixed(0)} ms`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");

try {
  // Warm Vite's module transform so the first load measured is not a cold compile.
  const warm = await browser.newPage();
  await warm.goto(url);
  await ready(warm);
  await warm.close();

  /** Fills a fresh database with the uniform sessions, or a realistic workspace; then loads it `runs` times. */
  const measure = async (n, realistic) => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await ready(page);
    const seedStart = Date.now();
    if (realistic) {
      await page.evaluate((count) => window.bench.realistic(count), n);
    } else {
      for (let s = 0; s < sessions; s++) {
        if (s > 0) {
          await page.reload();
          await ready(page);
        }
        await page.evaluate(([from, count, revisits]) => window.bench.session(from, count, revisits), [(s * n) / sessions, n / sessions, Math.min(300, n / 10)]);
      }
      // The last short session: small edits that stay below the compaction threshold.
      await page.reload();
      await ready(page);
      await page.evaluate(() => window.bench.session(0, 0, 60));
    }
    const seedMs = Date.now() - seedStart;

    // The page's main-thread CPU time for each load: on a shared machine it moves far less than wall time.
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const all = [];
    for (let k = 0; k < runs; k++) {
      await page.reload();
      await ready(page);
      const { metrics } = await cdp.send("Performance.getMetrics");
      const cpuMs = 1000 * (metrics.find((m) => m.name === "ThreadTime")?.value ?? NaN);
      const figures = await page.evaluate(() => window.bench.measure());
      if (figures.notes !== n) throw new Error(`expected ${n} notes after reload, found ${figures.notes}`);
      all.push({ ...figures, cpuMs, load: load() });
    }
    await context.close();

    const pick = (key) => median(all.map((f) => f[key]));
    const last = all[all.length - 1];
    console.log(`${n} ${realistic ? "realistic" : "uniform"} notes — database: ${last.records} stored updates, ${(last.bytes / 1e6).toFixed(1)} MB (largest ${(last.largest / 1e6).toFixed(1)} MB); seeded in ${(seedMs / 1000).toFixed(0)} s`);
    console.log(`  time to loaded (whenSynced), median of ${runs}: ${ms(pick("loadedMs"))}   [runs: ${all.map((f) => f.loadedMs.toFixed(0)).join(", ")} ms]`);
    console.log(`    of which the database (open, read, apply): ${ms(pick("dbMs"))}; measured apart: read ${ms(pick("readMs"))}, apply ${ms(pick("applyMs"))}`);
    console.log(`  time to the sidebar's first frame with rows, median of ${runs}: ${ms(pick("sidebarRowsMs"))} (target at 10,000 notes: <= 1000 ms quiet)   [runs: ${all.map((f) => f.sidebarRowsMs.toFixed(0)).join(", ")} ms]`);
    console.log(`    main-thread CPU time of the whole page load: ${ms(pick("cpuMs"))}`);
    console.log(`  listNotes ${pick("listNotesMs").toFixed(2)} ms   title search ${pick("titleSearchMs").toFixed(2)} ms   findNoteByTitle ${pick("findByTitleMs").toFixed(2)} ms   listFolders ${pick("listFoldersMs").toFixed(2)} ms`);
    console.log(`  load average during the runs (1, 5, 15 min): ${all.map((f) => f.load.split(" ")[0]).join(", ")}; now ${load()}`);
    return { n, loadedMs: pick("loadedMs"), sidebarRowsMs: pick("sidebarRowsMs"), bytes: last.bytes };
  };

  const results = [];
  for (const n of sizes) results.push(await measure(n, false));
  const [small, ...larger] = results;
  for (const r of larger) {
    console.log(
      `ratio ${r.n} / ${small.n} notes: loaded ×${(r.loadedMs / small.loadedMs).toFixed(2)}, sidebar rows ×${(r.sidebarRowsMs / small.sidebarRowsMs).toFixed(2)}   load ${load()}`,
    );
  }
  for (const n of realisticSizes) {
    const r = await measure(n, true);
    for (const u of results) {
      console.log(
        `realistic ${n} (${(r.bytes / 1e6).toFixed(1)} MB stored) / uniform ${u.n} (${(u.bytes / 1e6).toFixed(1)} MB), same run: ` +
          `loaded ${ms(r.loadedMs)} / ${ms(u.loadedMs)} ×${(r.loadedMs / u.loadedMs).toFixed(2)}, ` +
          `sidebar rows ${ms(r.sidebarRowsMs)} / ${ms(u.sidebarRowsMs)} ×${(r.sidebarRowsMs / u.sidebarRowsMs).toFixed(2)}   load ${load()}`,
      );
    }
  }
} finally {
  await close();
}
