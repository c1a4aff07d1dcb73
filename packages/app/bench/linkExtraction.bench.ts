// Reading a workspace's wiki links and tags outside code, as the link index's first build and the note
// index do for every note: the scanner-based removal of code against the pattern-based one it replaced,
// alternating rounds in one run so that both see the same machine load.
// Run: bench/link-extraction.sh
import { cpus, loadavg } from "node:os";
import { extractTags, extractWikiLinks } from "../src/markdown/analysis";
import { patternTags, patternWikiLinks } from "../src/testing/patternLinks";
import { makeRealisticWorkspace, workspaceStats } from "./realisticWorkspace";

// --- measuring ---
type Extract = (text: string) => string[];
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");

const notes = makeRealisticWorkspace(4000);
const texts = notes.map((n) => n.text);
const stats = workspaceStats(notes);
console.log(`load average: ${load()} (${cpus().length} cores)`);
console.log(`workspace: ${stats.notes} notes, ${(stats.bytes / 1048576).toFixed(1)} MB of Markdown`);

// Same answers first: a faster wrong answer is no figure.
let found = 0;
for (const text of texts) {
  const [links, tags] = [extractWikiLinks(text), extractTags(text)];
  if (JSON.stringify(links) !== JSON.stringify(patternWikiLinks(text)) || JSON.stringify(tags) !== JSON.stringify(patternTags(text))) {
    console.error("the two extractions disagree on a note; no figures");
    process.exit(1);
  }
  found += links.length + tags.length;
}
console.log(`both give the same ${found} links and tags`);

function pass(extract: Extract): number {
  const t0 = performance.now();
  let sink = 0;
  for (const text of texts) sink += extract(text).length;
  const ms = performance.now() - t0;
  if (sink < 0) console.log(sink); // keeps the results alive
  return ms;
}

const rounds = 9;
const sides: Array<[string, Extract, Extract]> = [
  ["wiki links", patternWikiLinks, extractWikiLinks],
  ["tags", patternTags, extractTags],
  ["links and tags", (t) => [...patternWikiLinks(t), ...patternTags(t)], (t) => [...extractWikiLinks(t), ...extractTags(t)]],
];
for (const [label, reference, ours] of sides) {
  pass(reference);
  pass(ours); // warm-up
  const referenceMs: number[] = [];
  const oursMs: number[] = [];
  for (let round = 0; round < rounds; round++) {
    referenceMs.push(pass(reference));
    oursMs.push(pass(ours));
  }
  const [r, o] = [median(referenceMs), median(oursMs)];
  console.log(
    `${label.padEnd(15)} patterns ${r.toFixed(1)} ms, scanner ${o.toFixed(1)} ms (medians of ${rounds}), ratio ${(r / o).toFixed(2)}  (target >= 2)`,
  );
}
console.log(`load average: ${load()}`);
