import {
  applyTextChanges,
  emptyBlockRemoval,
  rewrapAdded,
  frontmatterRepairs,
  getNoteText,
  isWikiLinkValue,
  propertyEditChanges,
  repairsDropValues,
  touchNote,
  workspaceDoc,
  type NoteRecord,
  type PropertyEdit,
  type PropertyType,
  type PropertyValue,
} from "../../store";
import { foldForSearch } from "../../markdown/foldForSearch";
import { keepInHistory } from "../../history/historyDb";

/**
 * The properties form's edits. Positions count every entry, raw lines included, as in the parse the
 * form shows; each edit changes only the lines of its own property, so raw lines stay where they are.
 */

/** What a property starts as, by the type chosen when adding it. */
export const propertyDefaults: Readonly<Record<PropertyType, PropertyValue>> = Object.freeze({
  text: "",
  number: 0,
  checkbox: false,
  date: "",
  list: [],
});

/** A property name that reads back as itself once trimmed; blank names are refused (null). */
export function propertyName(text: string): string | null {
  const key = text.trim();
  return key === "" ? null : key;
}

/** The edit that adds a property of that type at the end of the block (after any raw line). */
export function addedProperty(name: string, type: PropertyType): PropertyEdit | null {
  const key = propertyName(name);
  if (key === null) return null;
  const value = propertyDefaults[type];
  return { kind: "add", key, value: Array.isArray(value) ? [] : value };
}

/**
 * Writes one property edit into the note's text: only that property's lines change, found again in
 * the text as it is at this moment (an edit from elsewhere may have moved them). Blocks left behind
 * by earlier versions are folded into the first on the way. The note is stamped after the edit.
 */
export function editProperty(noteId: string, edit: PropertyEdit): void {
  const text = getNoteText(noteId);
  if (!text) return;
  workspaceDoc.transact(() => applyTextChanges(text, propertyEditChanges(text.toString(), edit)));
  touchNote(noteId);
}

/** Transactions of this origin are not the user's to undo: undoing would bring the leftover back. */
export const repairOrigin = "frontmatter-repair";

/**
 * Folds leftover property blocks of the note back into its first block, a key standing twice into its
 * first line, and takes away list items left under no key. A value the fold takes away is kept in the
 * note's history first; when the history cannot keep it, nothing is folded. The repairs are worked out
 * again on the text as it is after that wait.
 */
export async function repairProperties(noteId: string, keep: typeof keepInHistory = keepInHistory): Promise<void> {
  let kept: string | null = null;
  // The text may change while the history writes: a fold that would then take away another value waits
  // for that text to be kept too (a few rounds at most; the panel asks again on the next change).
  for (let round = 0; round < 3; round++) {
    const text = getNoteText(noteId);
    if (!text) return;
    const now = text.toString();
    const changes = frontmatterRepairs(now);
    if (changes.length === 0) return;
    if (kept === now || !repairsDropValues(now)) {
      workspaceDoc.transact(() => applyTextChanges(text, changes), repairOrigin);
      return;
    }
    if (!(await keep(noteId, now))) return;
    kept = now;
  }
}

/** Takes away the note's property block when nothing is left in it; answers whether it did. */
export function removeEmptyBlock(noteId: string): boolean {
  const text = getNoteText(noteId);
  const changes = text ? emptyBlockRemoval(text.toString()) : [];
  if (!text || changes.length === 0) return false;
  workspaceDoc.transact(() => applyTextChanges(text, changes), repairOrigin);
  return true;
}

/** Puts the fences back round property lines added here that lost them; answers whether it did. */
export function rewrapAddedProperty(noteId: string, lines: string): boolean {
  const text = getNoteText(noteId);
  const changes = text ? rewrapAdded(text.toString(), lines) : [];
  if (!text || changes.length === 0) return false;
  workspaceDoc.transact(() => applyTextChanges(text, changes), repairOrigin);
  return true;
}

/** A list whose items are all wiki links (and there is at least one). */
export function isLinkList(value: PropertyValue): value is string[] {
  return Array.isArray(value) && value.length > 0 && value.every(isWikiLinkValue);
}

export { foldForSearch };

const LINK_WORD = /(^|[^\p{L}\p{N}_])(links?|liens?)(?![\p{L}\p{N}_])/iu;

/** Whether typing in a list's new-item field should look for notes to link. */
export function isLinkMode(key: string, items: string[], fieldText: string): boolean {
  if (fieldText.startsWith("[[")) return true;
  if (items.length > 0) return items.every(isWikiLinkValue);
  return LINK_WORD.test(key);
}

/** The field's text as a title query: brackets off, trimmed, folded. */
export function suggestionQuery(fieldText: string): string {
  let q = fieldText;
  if (q.startsWith("[[")) q = q.slice(2);
  if (q.endsWith("]]")) q = q.slice(0, -2);
  else if (q.endsWith("]")) q = q.slice(0, -1);
  return foldForSearch(q.trim());
}

export const suggestionLimit = 6;

/** Notes to offer for a folded query of at least three characters: live ones, most recently changed first. */
export function noteSuggestions(query: string, notes: NoteRecord[]): NoteRecord[] {
  if (query.length < 3) return [];
  return notes
    .filter((note) => !note.archived && foldForSearch(String(note.title ?? "")).includes(query))
    .sort((a, b) => b.updatedAt - a.updatedAt)
    .slice(0, suggestionLimit);
}

/**
 * The suggestions for a list row's field. The notes are only listed once the query is long enough:
 * the row is drawn again on every change of the note's text, and listing a large workspace on each
 * keystroke in the editor would cost more than the keystroke itself.
 */
export function suggestionsFor(query: string, notes: () => NoteRecord[]): NoteRecord[] {
  return query.length < 3 ? [] : noteSuggestions(query, notes());
}

/** The text a link chip shows: the item without its brackets (an alias included). */
export function linkChipText(item: string): string {
  return item.trim().slice(2, -2);
}

/** The note a link chip opens: the shown text up to any "|", trimmed. */
export function linkChipTarget(item: string): string {
  return linkChipText(item).split("|")[0].trim();
}
