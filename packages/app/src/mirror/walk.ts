import type { MirrorFs } from "./fsApi";
import { isAtOrBelow, isNoteFileName } from "./naming";

export interface ScannedFile {
  path: string;
  /** modification time in ms; 0 when the stat gave none */
  m: number;
  /** size in bytes; -1 when the stat gave none */
  s: number;
}

export interface WalkResult {
  /** note files by path key, in walk order */
  files: Map<string, ScannedFile>;
  /** directories by path key, in walk order */
  dirs: Map<string, string>;
  /**
   * Keys of entries the walk could not see into: sub-directories whose listing failed, symbolic links
   * (never followed) and names that two entries share under one key. Nothing at or below them may be
   * concluded from their absence.
   */
  opaque: string[];
}

/**
 * Lists the tree under `root`, depth first, in listing order. A failure to list the root itself throws;
 * anything below that can't be listed is reported as opaque instead of looking empty.
 */
export async function walkMirrorTree(
  fs: MirrorFs,
  root: string,
  key: (path: string) => string,
  withFiles: boolean,
): Promise<WalkResult> {
  const result: WalkResult = { files: new Map(), dirs: new Map(), opaque: [] };
  const seen = new Set<string>();
  const claim = (k: string): boolean => {
    if (seen.has(k)) {
      result.opaque.push(k);
      return false;
    }
    seen.add(k);
    return true;
  };

  const visit = async (dir: string, entries: Awaited<ReturnType<MirrorFs["readDir"]>>): Promise<void> => {
    for (const entry of entries) {
      if (entry.name === "" || entry.name === "." || entry.name === ".." || entry.name.includes("/")) continue;
      const path = `${dir}/${entry.name}`;
      const k = key(path);
      if (entry.isSymlink) {
        result.opaque.push(k);
        continue;
      }
      if (entry.isDirectory) {
        if (!claim(k)) continue;
        result.dirs.set(k, path);
        let below;
        try {
          below = await fs.readDir(path);
        } catch {
          result.opaque.push(k);
          continue;
        }
        await visit(path, below);
      } else if (entry.isFile && withFiles && isNoteFileName(entry.name)) {
        if (!claim(k)) {
          result.files.delete(k);
          continue;
        }
        let m = 0;
        let s = -1;
        try {
          const st = await fs.stat(path);
          m = st.mtime ?? 0;
          s = typeof st.size === "number" ? st.size : -1;
        } catch {
          // unknown state: the file is read again
        }
        result.files.set(k, { path, m, s });
      }
    }
  };

  await visit(root, await fs.readDir(root));
  return result;
}

/** Whether a key lies at or below one of the walk's opaque entries. */
export function isCovered(k: string, opaque: readonly string[]): boolean {
  for (const o of opaque) if (isAtOrBelow(k, o)) return true;
  return false;
}
