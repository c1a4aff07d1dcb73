// Notes sidebar figures in Chromium at 100, 5,000 and 10,000 notes (a fifth, at least 60, in one large folder): time to the
// next drawn frame of a title change, of expanding the large folder and of a theme switch; the frame interval
// while scrolling; React's render time of a title change, a text change (after the 300 ms debounce) and a
// search keystroke; the time to read and arrange the records. Each larger size is printed as a ratio to the
// 100-note figure of the same run, with the load average. Then generated realistic workspaces of 1,000 and
// 4,000 notes in their folders (the fullest one expanded), each as a ratio to uniform notes of the same count.
import { loadavg } from "node:os";
import { startBenchPage } from "./bench-page.mjs";

const sizes = (process.env.SIDEBAR_BENCH_SIZES ?? "100,5000,10000").split(",").map(Number);
const realisticSizes = (process.env.SIDEBAR_BENCH_REALISTIC ?? "1000,4000").split(",").filter(Boolean).map(Number);
const load = () => loadavg()[0].toFixed(2);

const { url, browser, close } = await startBenchPage("bench/sidebar.html");
const columns = [
  ["titlePaintMs", "title→paint"],
  ["expandMs", "expand folder"],
  ["themeMs", "theme switch"],
  ["scrollFrameMs", "scroll frame"],
  ["scrollP95Ms", "scroll p95"],
  ["titleMs", "title render"],
  ["textMs", "text render"],
  ["searchMs", "search render"],
  ["readMs", "read records"],
];
const cell = (v) => `${v.toFixed(1)} ms`.padStart(14);
try {
  // Warm Vite's module transform so the first size is not a cold compile.
  const warm = await browser.newPage();
  await warm.goto(url);
  await warm.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
  await warm.close();

  console.log(`notes  elements${columns.map(([, h]) => h.padStart(14)).join("")}   load  (median of 7; dev build)`);
  const measure = async (n, realistic) => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(url);
    await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
    const f = await page.evaluate(([count, r]) => window.bench.run(count, 7, r), [n, realistic]);
    console.log(`${String(f.n).padStart(5)}${realistic ? "r" : " "} ${String(f.elements).padStart(8)}${columns.map(([k]) => cell(f[k])).join("")}   ${load()}`);
    await page.close();
    return f;
  };
  const all = [];
  for (const n of sizes) all.push(await measure(n, false));
  const base = all[0];
  for (const f of all.slice(1)) {
    const ratios = columns.slice(0, 5).map(([k, h]) => `${h} ×${(f[k] / base[k]).toFixed(2)}`);
    console.log(`ratio ${f.n} / ${base.n} notes (target ≤ 1.5): ${ratios.join(", ")}   load ${load()}`);
  }
  for (const n of realisticSizes) {
    const ref = all.find((f) => f.n === n) ?? (await measure(n, false));
    const f = await measure(n, true);
    const ratios = columns.map(([k, h]) => `${h} ${ref[k] > 0 ? `×${(f[k] / ref[k]).toFixed(2)}` : `${f[k].toFixed(1)} / ${ref[k].toFixed(1)} ms`}`);
    console.log(`ratio realistic ${n} (r) / uniform ${n}, same run: ${ratios.join(", ")}   load ${load()}`);
  }
} finally {
  await close();
}
