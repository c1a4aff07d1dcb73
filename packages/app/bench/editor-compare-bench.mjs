// The live-preview editor against a bare CodeMirror editor (the Markdown language alone), same text, same
// page, alternately, in Chromium: the end of a 1 MB note decorated after a jump there (target ≤ 1.2× bare),
// typing in a 20,000-line code block (≤ 1.5×), keystroke and Enter in the middle of 100 KB and 1 MB notes
// to the next frame, p50 and p95 (≤ 1.5×); each with the load average.
import { loadavg } from "node:os";
import { startBenchPage } from "./bench-page.mjs";

const rounds = Number(process.env.EDITOR_COMPARE_ROUNDS ?? 60);
const load = () => loadavg()[0].toFixed(2);
const { url, browser, close } = await startBenchPage("bench/editor-compare.html");
const ms = (v) => `${v.toFixed(1)} ms`;
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(url);
  await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
  const r = await page.evaluate((k) => window.bench.run(k), rounds);
  const e = r.endOfNote;
  console.log(`end of a 1 MB note decorated: ${ms(e.ours)} against bare ${ms(e.bare)}, ×${(e.ours / e.bare).toFixed(2)} (target ≤ 1.2)   load ${load()}`);
  const rows = [
    ["typing in a 20,000-line code block", r.codeBlock],
    ["keystroke, 100 KB note", r.key100k],
    ["Enter, 100 KB note", r.enter100k],
    ["keystroke, 1 MB note", r.key1m],
    ["Enter, 1 MB note", r.enter1m],
  ];
  for (const [name, f] of rows) {
    console.log(
      `${name.padEnd(36)} p50 ${ms(f.ours.p50)} / bare ${ms(f.bare.p50)} ×${(f.ours.p50 / f.bare.p50).toFixed(2)}   ` +
        `p95 ${ms(f.ours.p95)} / bare ${ms(f.bare.p95)} ×${(f.ours.p95 / f.bare.p95).toFixed(2)} (target ≤ 1.5)   load ${load()}`,
    );
  }
} finally {
  await close();
}
