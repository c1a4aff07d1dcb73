// Runs in the engine's own shell (`jsc`), driven by search-heap-bench.mjs: builds the search worker's index (or,
// as the reference, plain MiniSearch's) over generated realistic notes, and stops at each checkpoint until the
// driver has read the process's memory. "jsc probe.js -- ours|minisearch COUNT".
import "./searchHeapPolyfill";
import MiniSearch from "minisearch";
import { NoteSearchIndex } from "../src/search/noteIndex";
import { tokenize } from "../src/search/searchTokens";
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
const typed = typedQueries(notes);
const started = Date.now();
if (mode === "minisearch") {
  const mini = new MiniSearch({ fields: ["title", "content", "tags"], tokenize, storeFields: [] });
  for (const note of notes) mini.add({ id: note.id, title: note.title, content: note.text, tags: "" });
  print(`BUILD ${Date.now() - started}`);
  notes = null;
  checkpoint("built");
  print(`TERMS ${mini.termCount}`);
  const options = { boost: { title: 3, tags: 2 }, prefix: true, fuzzy: 0.2, combineWith: "AND" } as const;
  timeQueries((query) => mini.search(query, options).length);
} else {
  const index = new NoteSearchIndex<{ id: string; title: string; updatedAt: number }>([], { dropTexts: true });
  for (const note of notes) index.upsert({ id: note.id, title: note.title, updatedAt: 0 }, note.text, []);
  index.indexPending();
  print(`BUILD ${Date.now() - started}`);
  notes = null;
  checkpoint("built");
  print(`TERMS ${termCount(index)}`);
  timeQueries((query) => index.search(query).length);
  // Kept answers are no part of the index.
  (index as unknown as { answers: Map<string, unknown> }).answers.clear();
  dropEachPiece(index);
}

/**
 * What typing a few words of the notes asks, keystroke by keystroke (every prefix of each word, after the words
 * before it): the same words in every run of the same size.
 */
function typedQueries(list: Array<{ text: string }>): string[] {
  const words: string[] = [];
  for (let i = 0; words.length < 12; i += 97) {
    const found = list[i % list.length].text.match(/\p{L}{5,}/gu);
    if (found) words.push(found[Math.floor(found.length / 2)]);
  }
  const queries: string[] = [];
  for (let w = 0; w < words.length; w += 2) {
    for (let n = 1; n <= words[w].length; n++) queries.push(words[w].slice(0, n));
    for (let n = 1; n <= words[w + 1].length; n++) queries.push(`${words[w]} ${words[w + 1].slice(0, n)}`);
  }
  return queries;
}

/** The time of each query in turn, in milliseconds on average. */
function timeQueries(search: (query: string) => number): void {
  let hits = 0;
  const from = Date.now();
  for (const query of typed) hits += search(query);
  print(`QUERIES ${typed.length} ${(Date.now() - from) / typed.length} ${hits}`);
}

type IndexPieces = {
  words: { spellings: unknown; tree: unknown; terms: unknown; chars: unknown; termCount: number; postings: unknown; lists: unknown };
  queryCache: unknown;
};

function termCount(index: unknown): number {
  return (index as IndexPieces).words.termCount;
}

/** What each part holds: the heap freed when it is dropped (each dropped in a call of its own, off the stack). */
function dropEachPiece(index: unknown): void {
  const pieces = index as IndexPieces;
  const steps: Array<[string, () => void]> = [
    ["without spellings", () => (pieces.words.spellings = null)],
    ["without term tree", () => ((pieces.words.tree = null), (pieces.queryCache = null))],
    ["without postings", () => ((pieces.words.postings = null), (pieces.words.lists = null))],
    // The characters of spellings, terms and labels are one pool, freed with the last of them.
    ["without terms and characters", () => ((pieces.words.terms = null), (pieces.words.chars = null))],
  ];
  for (const [label, drop] of steps) {
    drop();
    checkpoint(label);
  }
}
