// Rendering throughput against plain markdown-it, and search costs at workspace scale.
import markdownIt from "markdown-it";
import { cpus, loadavg } from "node:os";
import { renderMarkdown } from "../src/markdown/renderer";
import { NoteSearchIndex } from "../src/search/noteIndex";
import { seededRandom } from "../src/testing/seededRandom";
import { makeCorpus, type CorpusNote } from "./corpus";

function time(fn: () => void): number {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
}

function best(runs: number, fn: () => void): number {
  let min = Infinity;
  for (let i = 0; i < runs; i++) min = Math.min(min, time(fn));
  return min;
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

const fmt = (ms: number) => `${ms.toFixed(2)} ms`;

// --- rendering ---
console.log(`load average: ${loadavg().map((l) => l.toFixed(2)).join(" ")} (${cpus().length} cores)`);
const renderCorpus = makeCorpus(400, 11).map((n) => n.text);
const bytes = renderCorpus.reduce((s, t) => s + t.length, 0);
const raw = markdownIt({ html: false, linkify: true, typographer: true, breaks: false });
for (let i = 0; i < 3; i++) {
  for (const t of renderCorpus) raw.render(t);
  for (const t of renderCorpus) renderMarkdown(t);
}
// Alternating runs, best of each: both sides see the same machine load.
let rawMs = Infinity;
let oursMs = Infinity;
for (let i = 0; i < 15; i++) {
  rawMs = Math.min(rawMs, time(() => renderCorpus.forEach((t) => raw.render(t))));
  oursMs = Math.min(oursMs, time(() => renderCorpus.forEach((t) => renderMarkdown(t))));
}
const mbps = (ms: number) => (bytes / 1e6 / (ms / 1000)).toFixed(1);
console.log(`renderMarkdown: ${renderCorpus.length} notes, ${(bytes / 1e6).toFixed(2)} MB`);
console.log(`  markdown-it alone   ${fmt(rawMs)}  (${mbps(rawMs)} MB/s)`);
console.log(`  renderMarkdown      ${fmt(oursMs)}  (${mbps(oursMs)} MB/s)`);
console.log(`  throughput ratio    ${(rawMs / oursMs).toFixed(2)}  (target >= 0.70)`);

// The same, with every code block new to the renderer (its own first line per note and run),
// so no kept highlighting applies: the cost of a note's first rendering.
const variants = Array.from({ length: 15 }, (_, run) =>
  renderCorpus.map((t, note) => t.replace(/```js\n/g, `\`\`\`js\n// ${run}-${note}\n`)),
);
let coldRawMs = Infinity;
let coldOursMs = Infinity;
for (const texts of variants) {
  coldRawMs = Math.min(coldRawMs, time(() => texts.forEach((t) => raw.render(t))));
  coldOursMs = Math.min(coldOursMs, time(() => texts.forEach((t) => renderMarkdown(t))));
}
console.log(`  code never seen     markdown-it ${fmt(coldRawMs)}, renderMarkdown ${fmt(coldOursMs)}, ratio ${(coldRawMs / coldOursMs).toFixed(2)}`);

// --- search ---
console.log(`load average: ${loadavg().map((l) => l.toFixed(2)).join(" ")} (${cpus().length} cores)`);
const typed = ["cuisine italienne", "marito", "#", "ponli catre", "vidé sura", "zzqx"];

interface Keystroke {
  ms: number;
  /** Erasing: the query was answered a moment ago. */
  erasing: boolean;
  /** Length of the word being typed: one or two letters expand to most of the vocabulary. */
  wordLength: number;
}

const scratch: CorpusNote = { id: "scratch", title: "", archived: false, updatedAt: 0, text: "" };
let scratchEdits = 0;

function keystrokes(index: NoteSearchIndex<CorpusNote>, vocabulary: string[]): Keystroke[] {
  const queries = [...typed, ...vocabulary];
  const costs: Keystroke[] = [];
  const measure = (query: string, erasing: boolean) => {
    const ms = time(() => {
      const rows = index.search(query);
      // A sidebar shows the first rows; their excerpts are computed as they are read.
      for (const row of rows.slice(0, 20)) void row.snippet;
    });
    costs.push({ ms, erasing, wordLength: query.split(/\s+/).pop()!.length });
  };
  for (const q of queries) {
    // Typing a new query: a note edited just before drops the index's kept answers, so every
    // keystroke pays for its query in full.
    index.upsert(scratch, `brouillon ${scratchEdits++}`);
    index.indexPending();
    for (let n = 1; n <= q.length; n++) measure(q.slice(0, n), false);
    // Then erasing it with backspace, nothing edited meanwhile.
    for (let n = q.length - 1; n >= 1; n--) measure(q.slice(0, n), true);
  }
  return costs;
}

for (const count of [1000, 10000]) {
  const notes = makeCorpus(count, 3);
  const entries = notes.map((n) => [n, n.text] as const);
  const index = new NoteSearchIndex<CorpusNote>();
  const takeInMs = time(() => index.rebuild(entries));
  // Words in 8 ms slices, as the page indexes them between other work; a search typed
  // meanwhile waits for the index's call-back instead of indexing on the spot.
  const slices: number[] = [];
  while (index.hasPendingWords) slices.push(time(() => index.indexPending(8)));
  const wordsMs = slices.reduce((a, b) => a + b, 0);

  // Words that really occur, so typing them finds notes; one tag filter query.
  const rand = seededRandom(5);
  const sample = Array.from({ length: 8 }, () => {
    const words = notes[Math.floor(rand() * notes.length)].text.split(/\s+/).filter((w) => /^\p{L}{4,}$/u.test(w));
    return words[Math.floor(rand() * words.length)] + " " + words[Math.floor(rand() * words.length)];
  });
  const tagged = notes[1].text.match(/#[^\s]+/)?.[0] ?? "#x";
  sample.push(`${tagged} ${sample[0].split(" ")[0]}`);
  keystrokes(index, sample); // warm up
  const costs = keystrokes(index, sample);

  let round = 0;
  const treeMs = best(5, () => {
    index.upsert(notes[0], notes[0].text + ` #bench${round++}`); // a text change invalidates the tree
    index.tagTree();
  });
  const edited = notes[count >> 1];
  let suffix = 0;
  const editMs = best(20, () => {
    index.upsert(edited, edited.text + ` mot${suffix++}`);
    index.indexPending();
  });

  console.log(`search at ${count} notes:`);
  console.log(`  index build             ${fmt(takeInMs + wordsMs)} (once after load, in 8 ms slices):`);
  console.log(`    notes and tags        ${fmt(takeInMs)} (all the tag tree and tag filters need)`);
  console.log(`    words                 ${fmt(wordsMs)} in ${slices.length} slices: median ${fmt(percentile(slices, 50))}, p99 ${fmt(percentile(slices, 99))}, longest ${fmt(Math.max(...slices))}`);
  const line = (label: string, ks: Keystroke[]) => {
    const ms = ks.map((k) => k.ms);
    console.log(
      `  ${(label + ":").padEnd(24)}median ${fmt(percentile(ms, 50))}, p95 ${fmt(percentile(ms, 95))}, max ${fmt(Math.max(...ms))} over ${ms.length} keystrokes`,
    );
  };
  const typing = costs.filter((k) => !k.erasing);
  line("typing", typing);
  line("  word of 1-2 letters", typing.filter((k) => k.wordLength <= 2));
  line("  word of 3+ letters", typing.filter((k) => k.wordLength > 2));
  line("erasing (answers kept)", costs.filter((k) => k.erasing));
  console.log("  (target: <= 16 ms per keystroke at 10,000 notes)");
  console.log(`  one note edited         ${fmt(editMs)} to bring the index up to date`);
  console.log(`  tag tree                ${fmt(treeMs)} (rebuilt after a change; reused otherwise)`);
}
