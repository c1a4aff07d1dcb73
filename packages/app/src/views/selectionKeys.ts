/** Keys of selectable sidebar rows, as carried in their `data-selkey` attribute. */
export const noteSelectionKey = (noteId: string) => `n:${noteId}`;
export const folderSelectionKey = (folderId: string) => `f:${folderId}`;

export function splitSelection(keys: Iterable<string>): { folderIds: string[]; noteIds: string[] } {
  const folderIds: string[] = [];
  const noteIds: string[] = [];
  for (const key of keys) {
    if (key.startsWith("f:")) folderIds.push(key.slice(2));
    else if (key.startsWith("n:")) noteIds.push(key.slice(2));
  }
  return { folderIds, noteIds };
}

/** "<n> word", with the plural "s" above one. */
export const counted = (n: number, word: string) => `${n} ${word}${n > 1 ? "s" : ""}`;
