import * as Y from "yjs";
import { newId } from "./ids";
import { textString } from "./knownTexts";
import type { NoteRecord } from "./records";
import { nextStamp } from "./stamps";
import { contentsMap, notesMap, workspaceDoc } from "./workspaceDoc";

export interface CreateNoteOptions {
  title?: string | null;
  content?: string | null;
  folderId?: string | null;
}

function recordOf(id: string): Y.Map<unknown> | null {
  const rec = notesMap.get(id);
  return rec instanceof Y.Map ? rec : null;
}

function snapshot(id: string, rec: Y.Map<unknown>): NoteRecord {
  const plain = rec.toJSON() as NoteRecord;
  plain.id = id;
  return plain;
}

/** Creates a note record and its text in one transaction; answers the new id. */
export function createNote(options: CreateNoteOptions = {}): string {
  const { title, content, folderId } = options;
  const id = newId();
  workspaceDoc.transact(() => {
    notesMap.set(id, newNoteRecord(id, title, folderId));
    const text = new Y.Text();
    if (typeof content === "string" && content !== "") text.insert(0, content);
    contentsMap.set(id, text);
  });
  return id;
}

/** A new note's record, to be set under `id` in the notes map. */
export function newNoteRecord(id: string, title?: string | null, folderId?: string | null): Y.Map<unknown> {
  const createdAt = Date.now();
  const updatedAt = Date.now();
  return new Y.Map<unknown>([
    ["id", id],
    ["title", title ?? "Nouvelle note"],
    ["folderId", folderId ?? null],
    ["pinned", false],
    ["favorite", false],
    ["archived", false],
    ["createdAt", createdAt],
    ["updatedAt", updatedAt],
  ]);
}

/** Removes a note's record and text together. */
export function deleteNote(id: string): void {
  if (!notesMap.has(id) && !contentsMap.has(id)) return;
  workspaceDoc.transact(() => {
    notesMap.delete(id);
    contentsMap.delete(id);
  });
}

/** The stamps a record carries before a change, which the change's stamp must not go below. */
function stampsOf(rec: Y.Map<unknown>): [unknown, unknown] {
  return [rec.get("updatedAt"), rec.get("createdAt")];
}

function stamp(rec: Y.Map<unknown>, [previous, createdAt] = stampsOf(rec), now?: number): void {
  rec.set("updatedAt", nextStamp(previous, createdAt, now));
}

/**
 * Applies a patch in order (undefined removes a key) and stamps `updatedAt`. The `id` key is left alone:
 * it must keep matching the map key every reader relies on.
 */
export function updateNote(id: string, patch: Partial<NoteRecord> & Record<string, unknown>): void {
  const rec = recordOf(id);
  if (!rec) return;
  workspaceDoc.transact(() => {
    // Read first: a patch that carries its own stamps does not choose the floor.
    const before = stampsOf(rec);
    for (const [key, value] of Object.entries(patch)) {
      if (key === "id") continue;
      if (value === undefined) rec.delete(key);
      else rec.set(key, value);
    }
    stamp(rec, before);
  });
}

export function touchNote(id: string): void {
  const rec = recordOf(id);
  if (rec) stamp(rec);
}

export function getNote(id: string): NoteRecord | null {
  const rec = recordOf(id);
  return rec ? snapshot(id, rec) : null;
}

/**
 * Whether the workspace holds note `id` or ever did: a deleted note leaves its key behind in the document (as
 * a deleted entry), so a note removed here is told apart from one this document never had.
 */
export function noteEverHeld(id: string): boolean {
  return notesMap._map.has(id);
}

/** Every note, archived included, in the map's own order. */
export function listNotes(): NoteRecord[] {
  const out: NoteRecord[] = [];
  notesMap.forEach((rec, id) => {
    if (rec instanceof Y.Map) out.push(snapshot(id, rec));
  });
  return out;
}

/** The live text of a note, for the editor binding and callers that transact on it. */
export function getNoteText(id: string): Y.Text | null {
  const text = contentsMap.get(id);
  return text instanceof Y.Text ? text : null;
}

export function getNoteContent(id: string): string {
  const text = getNoteText(id);
  return text ? textString(text) : "";
}

/**
 * Replaces the whole text and stamps the record. Both happen in one transaction so that persistence and
 * replication see a single update, never a text without its new timestamp.
 */
export function setNoteContent(id: string, text: string): void {
  const ytext = getNoteText(id);
  if (!ytext) return;
  workspaceDoc.transact(() => {
    ytext.delete(0, ytext.length);
    ytext.insert(0, text);
    touchNote(id);
  });
}

/**
 * The key two titles must share to name the same note: composed Unicode form (a title typed with
 * decomposed accents is the same title), trimmed, lower-cased. Wiki links, backlinks and the graph
 * resolve by it too.
 */
export function noteTitleKey(title: unknown): string {
  return String(title ?? "").normalize("NFC").trim().toLowerCase();
}
const titleKey = noteTitleKey;

/** The first note, in map order, whose title key equals the argument's: the one a link to it opens. */
export function findNoteByTitle(title: string): NoteRecord | null {
  const wanted = titleKey(title);
  for (const [id, rec] of notesMap.entries()) {
    if (rec instanceof Y.Map && titleKey(rec.get("title")) === wanted) return snapshot(id, rec);
  }
  return null;
}

export function findOrCreateNoteByTitle(title: string): string {
  return findNoteByTitle(title)?.id ?? createNote({ title: title.trim() });
}

/** Moves notes to a folder (null = root) with one time read for all; missing ids are skipped. */
export function moveNotes(ids: string[], folderId: string | null): void {
  const recs = ids.map(recordOf).filter((r): r is Y.Map<unknown> => r !== null);
  if (recs.length === 0) return;
  workspaceDoc.transact(() => {
    const now = Date.now();
    for (const rec of recs) {
      rec.set("folderId", folderId);
      stamp(rec, stampsOf(rec), now);
    }
  });
}

