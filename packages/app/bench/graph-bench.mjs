// Graph view figures in Chromium at 100, 1,000, 4,000, 5,000 and 10,000 uniform notes with about five links
// each, and on generated realistic workspaces of 1,000 and 4,000 notes (long-tailed sizes up to 780 KB, code
// blocks, a few links per paragraph), each beside the uniform figure of the same count in the same run: time to
// the first frame showing every node; the frame interval while the layout runs (median, p95 and longest,
// from the first drawing until the view no longer says its layout is busy) and when that was, from mounting; a hover on a
// node, to the next frame; the cost of a record change that touches no link. Each as a ratio to the 100-note
// figure of the same run, with the load average. Targets: first drawing at 1,000 notes within 2 s, at 4,000
// realistic notes within 1 s on a quiet machine, usable
// frames at 5,000 and 10,000 (p95 within 1.5× the 100-note frame). bench/graph-profile.mjs shows what the
// long frames are made of.
import { loadavg } from "node:os";
import { startBenchPage } from "./bench-page.mjs";

const sizes = (process.env.GRAPH_BENCH_SIZES ?? "100,1000,4000,5000,10000").split(",").map(Number);
const realisticSizes = (process.env.GRAPH_BENCH_REALISTIC ?? "1000,4000").split(",").filter(Boolean).map(Number);
const load = () => loadavg()[0].toFixed(2);
const { url, browser, close } = await startBenchPage("bench/graph.html");
// A layout still running 30 s after the first drawing is reported as such, not as a time.
const ms = (v) => (Number.isNaN(v) ? "> 30 s" : `${v.toFixed(1)} ms`).padStart(11);
try {
  // The first load has the dev server transform every module: on a loaded machine it takes minutes.
  const warm = await browser.newPage();
  await warm.goto(url, { timeout: 300_000 });
  await warm.waitForFunction(() => window.ready === true, null, { timeout: 300_000 });
  await warm.close();
  const measure = async (n, realistic) => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
    const f = await page.evaluate(([count, r]) => window.bench.run(count, r), [n, realistic]);
    await context.close();
    const label = `${realistic ? "real." : "unif."} ${String(n).padStart(5)}`;
    console.log(`${label}   ${ms(f.firstDrawMs)}   ${ms(f.frameMs)}   ${ms(f.frameP95Ms)} ${ms(f.frameMaxMs)} ${ms(f.settledMs)} ${ms(f.hoverMs)}   ${ms(f.changeMs)}   ${String(f.edges).padStart(6)}   ${load()}`);
    return f;
  };
  console.log("notes         first drawing   frame median   frame p95   frame max     settled       hover   linkless change    links   load");
  const all = [];
  for (const n of sizes) all.push(await measure(n, false));
  /** The link index's first build over the same workspace, in a page of its own. */
  const indexMs = async (n, realistic) => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
    const v = await page.evaluate(([count, r]) => window.bench.linkIndex(count, r), [n, realistic]);
    await context.close();
    return v;
  };
  for (const n of realisticSizes) {
    const f = await measure(n, true);
    const index = await indexMs(n, true);
    console.log(`real. ${String(n).padStart(5)}: of the first drawing, the link index's first build alone ${index.toFixed(0)} ms (own page, same workspace), the view ${(f.firstDrawMs - index).toFixed(0)} ms   load ${load()}`);
    const ref = all.find((u) => u.n === n) ?? (await measure(n, false));
    console.log(
      `realistic ${n} / uniform ${n} (same run): first drawing ${f.firstDrawMs.toFixed(0)} ms / ${ref.firstDrawMs.toFixed(0)} ms ×${(f.firstDrawMs / ref.firstDrawMs).toFixed(2)}` +
        `${n === 4000 ? " (target <= 1000 ms quiet)" : ""}, frame p95 ×${(f.frameP95Ms / ref.frameP95Ms).toFixed(2)}, hover ×${(f.hoverMs / ref.hoverMs).toFixed(2)}, ` +
        `linkless change ×${(f.changeMs / ref.changeMs).toFixed(2)}   load ${load()}`,
    );
  }
  const base = all[0];
  for (const f of all.slice(1)) {
    console.log(
      `ratio ${f.n} / ${base.n}: first drawing ×${(f.firstDrawMs / base.firstDrawMs).toFixed(2)}, frame ×${(f.frameMs / base.frameMs).toFixed(2)}, ` +
        `frame p95 ×${(f.frameP95Ms / base.frameP95Ms).toFixed(2)}, frame max ×${(f.frameMaxMs / base.frameMaxMs).toFixed(2)}, hover ×${(f.hoverMs / base.hoverMs).toFixed(2)}, linkless change ×${(f.changeMs / base.changeMs).toFixed(2)}   load ${load()}`,
    );
  }
} finally {
  await close();
}
