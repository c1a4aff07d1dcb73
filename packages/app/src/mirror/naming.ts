/** How notes and folders become paths under the mirror folder, and how paths are compared. */

/** The mirror folder, directly under the user's Documents folder; every path below starts with it. */
export const mirrorRootName = "TolvarNotes";

const forbiddenChars = /[\\/:*?"<>|]/g;

/** A title or folder name as one safe path segment: no separators, no reserved characters, never "." or "..". */
export function sanitizeFileName(name: string): string {
  const cleaned = name.replace(forbiddenChars, "-").replace(/\s+/g, " ").trim();
  return cleaned === "" || cleaned === "." || cleaned === ".." ? "note" : cleaned;
}

const belowCombiningMarks = /^[\u0000-\u02ff]*$/;

/**
 * The key under which two paths count as one file. Always NFC, so a composed and a decomposed "é" meet;
 * lower-cased only when the folder's file system folds case (a case-sensitive disk holds "Idées.md" and
 * "idées.md" side by side, and merging them would let one overwrite the other).
 */
export function pathKey(path: string, foldCase = true): string {
  // Text made only of code points below U+0300 (ASCII and the precomposed Latin letters) is already NFC:
  // the walk keys every entry of every pass, and most names never need the normaliser.
  const nfc = belowCombiningMarks.test(path) ? path : path.normalize("NFC");
  return foldCase ? nfc.toLowerCase() : nfc;
}

/** A cheap fingerprint of a text (djb2 over UTF-16 code units, with the length); only equality matters. */
export function contentHash(text: string): string {
  let h = 5381;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 33) + text.charCodeAt(i)) | 0;
  return `${h >>> 0}:${text.length}`;
}

export interface NamedNote {
  title: string;
  folderId: string | null;
}

export type Breadcrumb = (folderId: string | null) => string[];

function joinChain(crumbs: string[]): string {
  return [mirrorRootName, ...crumbs.map(sanitizeFileName)].join("/");
}

/** The file of a live note: its folder chain's directories, then its sanitised title with ".md". */
export function mirrorNotePath(note: NamedNote, folderBreadcrumb: Breadcrumb): string {
  return `${joinChain(folderBreadcrumb(note.folderId ?? null))}/${sanitizeFileName(note.title ?? "")}.md`;
}

/** The directory of a folder: its chain down to and including itself (shorter when the chain is cut). */
export function mirrorFolderPath(folder: { id: string }, folderBreadcrumb: Breadcrumb): string {
  return joinChain(folderBreadcrumb(folder.id));
}

/** Whether a file name is a note file (".md" in any case). */
export function isNoteFileName(name: string): boolean {
  return /\.md$/i.test(name);
}

/** The title a file gives its new note: the name without its final ".md". */
export function titleFromFileName(name: string): string {
  return name.replace(/\.md$/i, "");
}

/** Whether `key` is `base` itself or lies below it. */
export function isAtOrBelow(key: string, base: string): boolean {
  return key === base || key.startsWith(base + "/");
}
