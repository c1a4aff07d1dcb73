import type { SearchOptions } from "./noteIndex";
import type { ExportedWords } from "./wordPostings";

/** What the word index needs of a note; the page keeps the full record. */
export interface IndexedNote {
  id: string;
  title: string;
  archived: boolean;
  updatedAt: number;
  /** The tags of its text, as the page's index found them (not worked out twice). */
  tags: string[];
}

/**
 * Page to word index, in order: the index answers a query over every change sent before it. A first build
 * may be split: the main index takes in a part's notes without their words ("elsewhere"), a helper index
 * gets them as "changes", hands its words over ("handOver", answered by "words"), and the page passes them
 * to the main index ("merge", in note-list order), or says that they will not come ("unshard").
 */
export type ToWordIndex =
  | { type: "reset" }
  | { type: "changes"; upserts: Array<[IndexedNote, string]>; removals: string[] }
  | { type: "elsewhere"; part: number; upserts: Array<[IndexedNote, string]> }
  | { type: "merge"; words: ExportedWords }
  | { type: "unshard"; part: number }
  | { type: "handOver" }
  | { type: "search"; key: string; query: string; options: SearchOptions };

/**
 * Word index to page: the ranked note ids of one query, the number of changing messages taken in since the
 * last reset (and how many resets it has seen), or a helper's words.
 */
export type FromWordIndex =
  | { type: "answer"; key: string; hits: Array<{ id: string; score: number }> }
  | { type: "indexed"; resets: number; batches: number }
  | { type: "words"; words: ExportedWords };

/** The buffers of exported words, moved rather than copied between threads. */
export const wordBuffers = (words: ExportedWords): ArrayBuffer[] => [
  words.postings.buffer as ArrayBuffer,
  ...words.fieldLengths.map((lengths) => lengths.buffer as ArrayBuffer),
  words.departures.buffer as ArrayBuffer,
];
