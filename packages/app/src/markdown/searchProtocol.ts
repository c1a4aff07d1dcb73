import type { SearchOptions } from "./noteIndex";

/** What the word index needs of a note; the page keeps the full record. */
export interface IndexedNote {
  id: string;
  title: string;
  archived: boolean;
  updatedAt: number;
  /** The tags of its text, as the page's index found them (not worked out twice). */
  tags: string[];
}

/** Page to word index, in order: the index answers a query over every change sent before it. */
export type ToWordIndex =
  | { type: "reset" }
  | { type: "changes"; upserts: Array<[IndexedNote, string]>; removals: string[] }
  | { type: "search"; key: string; query: string; options: SearchOptions };

/** Word index to page: the ranked note ids of one query, or the number of change batches taken in so far. */
export type FromWordIndex =
  | { type: "answer"; key: string; hits: Array<{ id: string; score: number }> }
  | { type: "indexed"; batches: number };
