import * as Y from "yjs";
import { newId } from "./ids";
import { knowText } from "./knownTexts";
import { newNoteRecord } from "./notes";
import { yieldToPage } from "./slices";
import { textPieceChars, textPieceStarts } from "./textPieces";
import { contentsMap, notesMap, workspaceDoc } from "./workspaceDoc";

/**
 * A note with a very long text (a 50 MB file coming in) made without holding the page. One transaction for
 * the whole text holds the page for most of a second: the document encodes the update as UTF-8 for its
 * listeners, and the local database stores it, in the same task. Here the text goes in a piece at a time,
 * each piece a transaction and a task of its own, before its note exists: until the last piece is in, no
 * record names the text, so no view shows it, no search or link index reads it and the Markdown folder
 * does not write it. The note's record comes last, in one transaction: the note appears with its whole text.
 *
 * The pieces go in from the last to the first, each at the start of the text: a piece put after the one
 * before would be merged into it by the document, whose next update then re-reads the whole merged text
 * (each piece costing as much as all the text so far).
 */

/** The origin of the transactions that put a text in before its note exists: no one's edit of a note. */
export const textPieceOrigin: object = Object.freeze({ textPiece: true });

export interface NoteInPieces {
  content: string;
  /** Where the note goes, read once its whole text is in: a folder may have gone meanwhile. */
  place(): { title: string | null; folderId: string | null };
  /** Runs in the task that makes the note, right after it: what the caller records goes with the note. */
  made?(id: string): void;
}

export interface PieceOptions {
  pieceChars?: number;
  pause?: () => Promise<void>;
  /** the origin of the transaction that makes the note's record */
  origin?: unknown;
  ledger?: PieceLedger;
}

/**
 * Where the ids of texts still going in are kept across sessions: a text left half-way (the page killed
 * between two pieces) names no note, and is removed when the next long text goes in (most often the same
 * file again, which has no record yet).
 */
export interface PieceLedger {
  read(): string[];
  write(ids: string[]): void;
}

export const unfinishedTextsKey = "tolvar.notes.textsInPieces";

const storageLedger: PieceLedger = {
  read() {
    try {
      const ids: unknown = JSON.parse(globalThis.localStorage?.getItem(unfinishedTextsKey) ?? "[]");
      return Array.isArray(ids) ? ids.filter((id): id is string => typeof id === "string") : [];
    } catch {
      return [];
    }
  },
  write(ids) {
    try {
      if (ids.length > 0) globalThis.localStorage?.setItem(unfinishedTextsKey, JSON.stringify(ids));
      else globalThis.localStorage?.removeItem(unfinishedTextsKey);
    } catch {
      // Without the ledger a half-way text only stays unused: no note shows it.
    }
  },
};

/** Texts going in in this page now. */
const going = new Set<string>();

/** Removes the texts that earlier sessions left half-way; a text its note was made for stays. */
function dropUnfinished(ledger: PieceLedger): void {
  const left = ledger.read().filter((id) => !going.has(id));
  if (left.length === 0) return;
  const stray = left.filter((id) => contentsMap.has(id) && !notesMap.has(id));
  if (stray.length > 0) workspaceDoc.transact(() => stray.forEach((id) => contentsMap.delete(id)), textPieceOrigin);
  ledger.write([...going]);
}

/** Thrown when the text being put in was removed or changed by someone else before its note was made. */
export class TextPiecesLost extends Error {
  constructor() {
    super("Le texte en cours d'import a été modifié ailleurs ; il sera repris au prochain passage.");
  }
}

/**
 * Makes the note, its text a piece at a time with the page's turn between pieces; answers its id. On a
 * failure nothing of it stays: the pieces put in so far are removed.
 */
export async function createNoteInPieces(note: NoteInPieces, options: PieceOptions = {}): Promise<string> {
  const { content } = note;
  const pause = options.pause ?? yieldToPage;
  const starts = textPieceStarts(content, options.pieceChars ?? textPieceChars);
  const ledger = options.ledger ?? storageLedger;
  dropUnfinished(ledger);
  const id = newId();
  const text = new Y.Text();
  going.add(id);
  ledger.write([...going]);
  workspaceDoc.transact(() => contentsMap.set(id, text), textPieceOrigin);
  const ours = () => contentsMap.get(id) === text;
  try {
    for (let k = starts.length - 1; k >= 0; k--) {
      await pause();
      if (!ours()) throw new TextPiecesLost();
      const piece = content.slice(starts[k], k + 1 < starts.length ? starts[k + 1] : content.length);
      workspaceDoc.transact(() => text.insert(0, piece), textPieceOrigin);
    }
    await pause();
    if (!ours() || text.length !== content.length) throw new TextPiecesLost();
    knowText(text, content);
    const { title, folderId } = note.place();
    workspaceDoc.transact(() => notesMap.set(id, newNoteRecord(id, title, folderId)), options.origin);
  } catch (e) {
    if (ours() && !notesMap.has(id)) workspaceDoc.transact(() => contentsMap.delete(id), textPieceOrigin);
    throw e;
  } finally {
    going.delete(id);
    ledger.write([...going]);
  }
  note.made?.(id);
  return id;
}
