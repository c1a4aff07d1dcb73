// The link index at workspace scale: a fresh build against what one keystroke in a note costs
// the context panel (its backlinks) and the graph view (its data) once the index is built.
// Run: node bench/run.mjs bench/links.bench.ts
import { LinkIndex } from "../src/views/links/linkIndex";
import type { NoteRecord } from "../src/store";
import { makeCorpus } from "./corpus";

const fmt = (ms: number) => `${ms.toFixed(3)} ms`;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function record(n: { id: string; title: string; archived: boolean; updatedAt: number }): NoteRecord {
  return { id: n.id, title: n.title, folderId: null, pinned: false, favorite: false, archived: n.archived, createdAt: 0, updatedAt: n.updatedAt };
}

for (const count of [1000, 5000]) {
  const corpus = makeCorpus(count, 5);
  // Links between the corpus's own titles, so that backlinks and edges exist.
  const notes = corpus.map((n, i) => ({
    ...n,
    text: `${n.text}\nVoir [[${corpus[(i * 7 + 3) % count].title}]] et [[${corpus[(i * 13 + 1) % count].title}]].`,
  }));
  const rows = notes.map((n) => [record(n), n.text] as const);

  const builds: number[] = [];
  let index = new LinkIndex();
  for (let run = 0; run < 7; run++) {
    const t0 = performance.now();
    index = new LinkIndex(rows);
    index.buildGraphData();
    builds.push(performance.now() - t0);
  }

  // One keystroke: the edited note's text grows by a character, then both views ask.
  const target = notes[Math.floor(count / 2)];
  const linked = notes[(Math.floor(count / 2) * 7 + 3) % count];
  let text = target.text;
  const backlinks: number[] = [];
  const graph: number[] = [];
  for (let k = 0; k < 200; k++) {
    text += k % 10 === 9 ? " " : "a";
    const t0 = performance.now();
    index.upsert({ ...record(target), updatedAt: target.updatedAt + k }, text);
    index.findBacklinks(linked.id, linked.title);
    const t1 = performance.now();
    index.buildGraphData();
    const t2 = performance.now();
    backlinks.push(t1 - t0);
    graph.push(t2 - t1);
  }
  // An edit that changes a link (a new target each time): the graph's data is derived again.
  const relinked: number[] = [];
  for (let k = 0; k < 30; k++) {
    const t0 = performance.now();
    index.upsert(record(target), `${text} [[${notes[k].title}]]`);
    index.findBacklinks(linked.id, linked.title);
    index.buildGraphData();
    relinked.push(performance.now() - t0);
  }
  console.log(
    `${count} notes: fresh build + graph ${fmt(median(builds))} (median of 7); ` +
      `per keystroke: edit + backlinks ${fmt(median(backlinks))}, graph data ${fmt(median(graph))} (medians of 200); ` +
      `edit changing a link + backlinks + graph ${fmt(median(relinked))} (median of 30)`,
  );
}
