import type { ExportedPart, SearchOptions } from "./noteIndex";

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
 * may be made elsewhere: the main index takes in a part's notes without their texts ("elsewhere"), a helper
 * index gets them as "changes", hands its words over ("handOver", answered by "words"), and the page passes
 * them to the main index ("merge", in note-list order).
 */
export type ToWordIndex =
  | { type: "reset" }
  | { type: "changes"; upserts: Array<[IndexedNote, string]>; removals: string[] }
  | { type: "elsewhere"; notes: IndexedNote[] }
  | { type: "merge"; part: ExportedPart }
  | { type: "handOver" }
  | { type: "search"; key: string; query: string; options: SearchOptions };

/**
 * Word index to page: the ranked note ids of one query, the number of changing messages taken in since the
 * last reset (and how many resets it has seen), or a helper's words.
 */
export type FromWordIndex =
  | { type: "answer"; key: string; hits: Array<{ id: string; score: number }> }
  | { type: "indexed"; resets: number; batches: number }
  | { type: "words"; part: ExportedPart };

/** The buffers of an exported part, moved rather than copied between threads. */
export const partBuffers = ({ words, fingerprints, lengths }: ExportedPart): ArrayBuffer[] => [
  words.postings.buffer as ArrayBuffer,
  ...words.fieldLengths.map((fieldLengths) => fieldLengths.buffer as ArrayBuffer),
  words.departures.buffer as ArrayBuffer,
  fingerprints.buffer as ArrayBuffer,
  lengths.buffer as ArrayBuffer,
];
