// The note editor against a bare CodeMirror editor with the Markdown language alone, same text,
// same page, taking turns: key to next painted frame for typing and Enter in the middle of 100 KB
// and 1 MB notes and inside a 20,000-line code block (fenced with "```js" and with a plain fence),
// and the time until the end of a 1 MB note is drawn after scrolling there. Prints both figures,
// the ratio, the target ratio and the load average; under each key figure, the key's synchronous
// work alone (transaction and layout), which frames do not blur. The single-block notes (a 1 MB and a
// 5 MB pasted log) and a 1 MB note of realistic notes are typed into while another device edits them.
import { loadavg } from "node:os";
import { startBenchPage } from "./bench-page.mjs";

const rounds = Number(process.env.EDITOR_BARE_ROUNDS ?? 60);
const endRuns = Number(process.env.EDITOR_BARE_END_RUNS ?? 3);
const only = process.env.EDITOR_BARE_ONLY?.split(",");

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(s.length * q))];
};
const ms = (x) => `${x.toFixed(1)} ms`.padStart(9);
const ratio = (a, b) => `×${(a / b).toFixed(2)}`.padStart(6);
const load = () => loadavg()[0].toFixed(1);

const scenarios = [
  { name: "100 KB, typing in the middle", kind: "note", size: 100_000, mark: "Un paragraphe", key: "a" },
  { name: "100 KB, Enter in the middle", kind: "note", size: 100_000, mark: "Un paragraphe", key: "Enter" },
  { name: "1 MB, typing in the middle", kind: "note", size: 1_000_000, mark: "Un paragraphe", key: "a" },
  { name: "1 MB, Enter in the middle", kind: "note", size: 1_000_000, mark: "Un paragraphe", key: "Enter" },
  { name: "20,000-line ```js block, typing", kind: "code-js", size: 20_000, mark: "ligne", key: "a" },
  { name: "20,000-line plain ``` block, typing", kind: "code", size: 20_000, mark: "ligne", key: "a" },
  // One block as long as the note (a pasted log, no blank line), and a note made of real-looking
  // notes, while another device types into it every 150 ms.
  { name: "1 MB single-block log, other device typing", kind: "log", size: 1_000_000, mark: "INFO", key: "a", remote: true },
  { name: "5 MB single-block log, other device typing", kind: "log", size: 5_000_000, mark: "INFO", key: "a", remote: true, rounds: 20 },
  { name: "1 MB realistic note, other device typing", kind: "realistic", size: 1_000_000, mark: " ", key: "a", remote: true },
];

const { url, browser, close } = await startBenchPage("bench/editor-vs-bare.html");
try {
  const page = await browser.newPage({ viewport: { width: 1900, height: 900 } });
  await page.goto(url);
  await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
  console.log(`key to next paint, up to ${rounds} keys each, ours and bare taking turns (target ratio ≤ 1.5)   p50 ours / bare   ratio     p95 ours / bare   ratio   load`);
  for (const s of scenarios) {
    if (only && !only.some((o) => s.name.includes(o))) continue;
    await page.evaluate(([k, n, m, r]) => window.bench.setup(k, n, m, r), [s.kind, s.size, s.mark, !!s.remote]);
    const times = { ours: [], bare: [] };
    const keys = Math.min(rounds, s.rounds ?? rounds);
    for (let i = 0; i < keys; i++) {
      for (const which of i % 2 ? ["ours", "bare"] : ["bare", "ours"]) {
        await page.evaluate((w) => window.bench.arm(w), which);
        await page.keyboard.press(s.key);
        times[which].push(await page.evaluate(() => window.bench.lastKeyToPaint()));
      }
    }
    const work = { ours: [], bare: [] };
    for (let i = 0; i < keys; i++) {
      for (const which of i % 2 ? ["ours", "bare"] : ["bare", "ours"]) {
        work[which].push(await page.evaluate(([w, k]) => window.bench.keyWork(w, k), [which, s.key]));
      }
    }
    const line = (label, t) => {
      const [o50, b50, o95, b95] = [quantile(t.ours, 0.5), quantile(t.bare, 0.5), quantile(t.ours, 0.95), quantile(t.bare, 0.95)];
      return `  ${label.padEnd(36)}  ${ms(o50)} / ${ms(b50)}  ${ratio(o50, b50)}  ${ms(o95)} / ${ms(b95)}  ${ratio(o95, b95)}  ${load()}`;
    };
    console.log(line(s.name, times));
    console.log(line("    its transaction and layout alone", work));
  }
  if (!only || only.includes("end")) {
    const runs = { ours: [], bare: [] };
    for (let i = 0; i < endRuns; i++) {
      for (const which of i % 2 ? ["ours", "bare"] : ["bare", "ours"]) {
        runs[which].push(await page.evaluate(([w, n]) => window.bench.endDecorated(w, n), [which, 1_000_000]));
      }
    }
    const [o, b] = [quantile(runs.ours, 0.5), quantile(runs.bare, 0.5)];
    console.log(`end of a 1 MB note drawn after scrolling there, median of ${endRuns}   ours ${ms(o)}   bare ${ms(b)}   ${ratio(o, b)} (target ≤ 1.2)   ${load()}`);
  }
} finally {
  await close();
}
