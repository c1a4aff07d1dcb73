import type { HandedText } from "./handedText";
import type { ExportedPart, MovedIndex, SearchOptions, StoredNotes } from "./noteIndex";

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
 *
 * The main worker is asked first to take up the index stored by an earlier session ("load", answered by
 * "stored"); the page then sends only what changed since, and the records of notes whose title and text the
 * stored index holds as they are ("kept"). "built" tells that the index covers the workspace: from then on it is
 * stored after changes, throttled ("saved" once written).
 */
export type ToWordIndex =
  | { type: "load" }
  | { type: "reset" }
  | { type: "kept"; notes: IndexedNote[] }
  | { type: "built" }
  | { type: "changes"; upserts: Array<[IndexedNote, HandedText]>; removals: string[] }
  | { type: "elsewhere"; notes: IndexedNote[] }
  | { type: "merge"; part: ExportedPart }
  | { type: "handOver" }
  | { type: "search"; key: string; query: string; options: SearchOptions }
  | { type: "moveOut"; port: MessagePort }
  | { type: "moveIn"; port: MessagePort };

/**
 * What moves a main worker's index to a fresh worker ("moveOut" to the one, "moveIn" to the other, sent through
 * a port between them, so the page never decodes it), with the counts its "indexed" messages go on from.
 */
export interface MovedWordIndex {
  moved: MovedIndex;
  resets: number;
  batches: number;
  /** Whether the index covers the workspace and has changes not stored yet. */
  built: boolean;
  unsaved: boolean;
}

/**
 * Word index to page: the ranked note ids of one query, the number of changing messages taken in since the
 * last reset (and how many resets it has seen), a helper's words, what the stored index holds (null: none was
 * taken up, the index is empty), a write of it done, or where a move stands: the index was sent (after every
 * earlier message), or taken in.
 */
export type FromWordIndex =
  | { type: "answer"; key: string; hits: Array<{ id: string; score: number }> }
  | { type: "indexed"; resets: number; batches: number }
  | { type: "words"; part: ExportedPart }
  | { type: "stored"; notes: StoredNotes | null }
  | { type: "saved" }
  | { type: "movedOut" }
  | { type: "movedIn" };

/** The buffers of an exported part, moved rather than copied between threads. */
export const partBuffers = ({ words, fingerprints, lengths }: ExportedPart): ArrayBuffer[] => [
  words.postings.buffer as ArrayBuffer,
  ...words.fieldLengths.map((fieldLengths) => fieldLengths.buffer as ArrayBuffer),
  words.departures.buffer as ArrayBuffer,
  fingerprints.buffer as ArrayBuffer,
  lengths.buffer as ArrayBuffer,
];

/** The buffers of a stored index's table of notes. */
export const storedNotesBuffers = ({ fingerprints, lengths, tagCounts }: StoredNotes): ArrayBuffer[] => [
  fingerprints.buffer as ArrayBuffer,
  lengths.buffer as ArrayBuffer,
  tagCounts.buffer as ArrayBuffer,
];
