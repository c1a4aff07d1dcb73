/**
 * F6 goes between the note's text and its header (title, properties, actions), both ways, as F6 goes
 * between a window's panes elsewhere: inside the editor, Tab indents and Up stops at the first line.
 */
export const headerKey = "F6";

type Key = Pick<KeyboardEvent, "key" | "ctrlKey" | "altKey" | "metaKey">;

/** Where the key sends the focus from an element of the note view: the header's title, the editor, or nowhere. */
export function headerKeyTarget(e: Key, inEditor: boolean, inHeader: boolean): "title" | "editor" | null {
  if (e.key !== headerKey || e.ctrlKey || e.altKey || e.metaKey) return null;
  if (inEditor) return "title";
  if (inHeader) return "editor";
  return null;
}
