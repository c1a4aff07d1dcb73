import {
  getNoteText,
  isWikiLinkValue,
  parseFrontmatter,
  serializeFrontmatter,
  touchNote,
  workspaceDoc,
  type FrontmatterEntry,
  type NoteRecord,
  type PropertyType,
  type PropertyValue,
} from "../../store";
import { foldForSearch } from "../../markdown/foldForSearch";

/**
 * The properties form's edits, as pure changes of the parsed entry list. Positions count every entry,
 * raw lines included, so a raw line keeps its place between properties through every rewrite.
 */

/** What a property starts as, by the type chosen when adding it. */
export const propertyDefaults: Readonly<Record<PropertyType, PropertyValue>> = Object.freeze({
  text: "",
  number: 0,
  checkbox: false,
  date: "",
  list: [],
});

export function withValue(entries: FrontmatterEntry[], index: number, value: PropertyValue): FrontmatterEntry[] {
  const entry = entries[index];
  if (!entry || entry.kind !== "prop") return entries;
  const next = entries.slice();
  next[index] = { kind: "prop", prop: { key: entry.prop.key, value } };
  return next;
}

/** A blank new key renames nothing (null: nothing to write). */
export function withKey(entries: FrontmatterEntry[], index: number, text: string): FrontmatterEntry[] | null {
  const key = text.trim();
  const entry = entries[index];
  if (key === "" || !entry || entry.kind !== "prop") return null;
  const next = entries.slice();
  next[index] = { kind: "prop", prop: { key, value: entry.prop.value } };
  return next;
}

export function without(entries: FrontmatterEntry[], index: number): FrontmatterEntry[] {
  return entries.filter((_entry, i) => i !== index);
}

/** A new property goes last, after any raw line; a blank name adds nothing (null). */
export function withAdded(entries: FrontmatterEntry[], name: string, type: PropertyType): FrontmatterEntry[] | null {
  const key = name.trim();
  if (key === "") return null;
  const value = propertyDefaults[type];
  return [...entries, { kind: "prop", prop: { key, value: Array.isArray(value) ? [] : value } }];
}

/**
 * Replaces the note's whole properties block by these entries (none removes the block). The block's
 * end is read from the text at the moment of writing, so it always replaces the current block.
 */
export function writeProperties(noteId: string, entries: FrontmatterEntry[]): void {
  const text = getNoteText(noteId);
  if (!text) return;
  const block = serializeFrontmatter(entries);
  workspaceDoc.transact(() => {
    const { end } = parseFrontmatter(text.toString());
    if (end > 0) text.delete(0, end);
    if (block !== "") text.insert(0, block);
  });
  touchNote(noteId);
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

/** The text a link chip shows: the item without its brackets (an alias included). */
export function linkChipText(item: string): string {
  return item.trim().slice(2, -2);
}

/** The note a link chip opens: the shown text up to any "|", trimmed. */
export function linkChipTarget(item: string): string {
  return linkChipText(item).split("|")[0].trim();
}
