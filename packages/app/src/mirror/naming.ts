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
  return contentHashOf(contentHashNumber(text), text.length);
}

/** The longest name most file systems take for one entry, in bytes (of UTF-8). */
export const maxNameBytes = 255;

const utf8 = new TextEncoder();

/**
 * A name as one entry of a directory, `suffix` (".md" for a note) included, within `maxNameBytes`. A longer
 * name is cut after a whole character (never inside a surrogate pair or before a combining mark) and given a
 * short fingerprint of the full name, so the same title always gets the same file and two long titles
 * sharing their start get two.
 */
export function entryName(segment: string, suffix = ""): string {
  const whole = segment + suffix;
  if (whole.length * 3 <= maxNameBytes || utf8.encode(whole).length <= maxNameBytes) return whole;
  const mark = ` ~${(contentHashNumber(segment.normalize("NFC")) >>> 0).toString(36)}`;
  const room = maxNameBytes - utf8.encode(mark + suffix).length;
  const chars = [...segment];
  let taken = 0;
  let bytes = 0;
  while (taken < chars.length) {
    const size = utf8.encode(chars[taken]).length;
    if (bytes + size > room) break;
    bytes += size;
    taken++;
  }
  let cut = chars.slice(0, taken).join("");
  // A combining mark belongs to the letter before it: cut before that letter rather than between them.
  if (taken < chars.length && /^\p{M}$/u.test(chars[taken])) cut = cut.replace(/\P{M}\p{M}*$/u, "");
  cut = cut.trimEnd();
  return `${cut}${mark}${suffix}`;
}

function contentHashNumber(text: string): number {
  return contentHashStep(contentHashStart, text, 0, text.length);
}

/** The fingerprint's state before any code unit; `contentHashOf` turns a state into the fingerprint. */
export const contentHashStart = 5381;

/** The fingerprint's state after the code units `from` to `to` of `text`, from the state `h` before them. */
export function contentHashStep(h: number, text: string, from: number, to: number): number {
  for (let i = from; i < to; i++) h = (Math.imul(h, 33) + text.charCodeAt(i)) | 0;
  return h;
}

export function contentHashOf(state: number, length: number): string {
  return `${state >>> 0}:${length}`;
}

export interface NamedNote {
  title: string;
  folderId: string | null;
}

export type Breadcrumb = (folderId: string | null) => string[];

/** A folder's directory name: its sanitised name, shortened to what a directory entry can hold. */
export function dirName(name: string): string {
  return entryName(sanitizeFileName(name));
}

/** A note's file name: its sanitised title with ".md", shortened to what a directory entry can hold. */
export function noteFileName(title: string): string {
  return entryName(sanitizeFileName(title), ".md");
}

function joinChain(crumbs: string[]): string {
  return [mirrorRootName, ...crumbs.map(dirName)].join("/");
}

/** The file of a live note: its folder chain's directories, then its sanitised title with ".md". */
export function mirrorNotePath(note: NamedNote, folderBreadcrumb: Breadcrumb): string {
  return `${joinChain(folderBreadcrumb(note.folderId ?? null))}/${noteFileName(note.title ?? "")}`;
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
