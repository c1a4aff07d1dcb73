// Runs in the engine's own shell (`jsc`), driven by search-heap-bench.mjs: builds the search worker's index (or,
// as the reference, plain MiniSearch's) over generated realistic notes, and stops at each checkpoint until the
// driver has read the process's memory. "jsc probe.js -- ours|minisearch COUNT".
import "./searchHeapPolyfill";
import MiniSearch from "minisearch";
import { NoteSearchIndex } from "../src/markdown/noteIndex";
import { tokenize } from "../src/markdown/searchTokens";
import { makeRealisticWorkspace } from "./realisticWorkspace";

declare const print: (line: string) => void, readline: () => string, fullGC: () => void;
declare const gcHeapSize: () => number, heapCapacity: () => number;

/** After a full collection: the live heap and the heap the engine holds, then waits for the driver. */
function checkpoint(label: string): void {
  fullGC();
  print(`CHECKPOINT ${label}\t${gcHeapSize()}\t${heapCapacity()}`);
  readline();
}

const [mode, count] = (globalThis as unknown as { arguments: string[] }).arguments;
checkpoint("start");
let notes: Array<{ id: string; title: string; text: string }> | null = makeRealisticWorkspace(Number(count)).map((note, i) => ({
  id: `n${i}`,
  title: note.title,
  text: note.text,
}));
checkpoint("notes");
if (mode === "minisearch") {
  const mini = new MiniSearch({ fields: ["title", "content", "tags"], tokenize, storeFields: [] });
  for (const note of notes) mini.add({ id: note.id, title: note.title, content: note.text, tags: "" });
  notes = null;
  checkpoint("built");
  print(`TERMS ${mini.termCount}`);
} else {
  const index = new NoteSearchIndex<{ id: string; title: string; updatedAt: number }>([], { dropTexts: true });
  for (const note of notes) index.upsert({ id: note.id, title: note.title, updatedAt: 0 }, note.text, []);
  index.indexPending();
  notes = null;
  checkpoint("built");
  print(`TERMS ${termCount(index)}`);
  dropParts(index);
}

type Parts = {
  words: { spellings: unknown; tree: unknown; terms: unknown; termCount: number; postings: unknown; lists: unknown };
  queryCache: unknown;
};

function termCount(index: unknown): number {
  return (index as Parts).words.termCount;
}

/** What each part holds: the heap freed when it is dropped (each dropped in a call of its own, off the stack). */
function dropParts(index: unknown): void {
  const parts = index as Parts;
  const steps: Array<[string, () => void]> = [
    ["without spellings", () => (parts.words.spellings = null)],
    ["without term tree", () => ((parts.words.tree = null), (parts.queryCache = null))],
    ["without postings", () => ((parts.words.postings = null), (parts.words.lists = null))],
    ["without terms", () => (parts.words.terms = null)],
  ];
  for (const [label, drop] of steps) {
    drop();
    checkpoint(label);
  }
}
