import { sanitizeFileName } from "./naming";
import type { MirrorStore } from "./storeApi";

/**
 * The folder for a chain of directory names found on disk, creating what is missing; the id of the deepest
 * folder, or null for the workspace root. A folder matches a segment when both give the same path segment
 * (sanitised, then under the disk's own key), so a directory whose name isn't in the mirror's own form
 * ("a  b", "Idées" on a disk that folds case) meets its folder instead of spawning a twin on every pass.
 */
export function ensureFolderChain(
  store: Pick<MirrorStore, "listFolders" | "createFolder">,
  segments: string[],
  key: (segment: string) => string,
): string | null {
  let current: string | null = null;
  let folders = store.listFolders();
  for (const segment of segments) {
    if (segment === "") continue;
    const wanted = key(sanitizeFileName(segment));
    const found = folders.find((f) => (f.parentId ?? null) === current && key(sanitizeFileName(f.name)) === wanted);
    if (found) {
      current = found.id;
    } else {
      current = store.createFolder(segment, current);
      folders = store.listFolders();
    }
  }
  return current;
}
