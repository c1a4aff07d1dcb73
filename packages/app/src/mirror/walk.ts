import type { MirrorDirEntry, MirrorFs } from "./fsApi";

const statsAhead = 16;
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

  const statOf = async (path: string): Promise<{ m: number; s: number }> => {
    try {
      const st = await fs.stat(path);
      return { m: st.mtime ?? 0, s: typeof st.size === "number" ? st.size : -1 };
    } catch {
      return { m: 0, s: -1 }; // unknown state: the file is read again
    }
  };

  const visit = async (dir: string, entries: Awaited<ReturnType<MirrorFs["readDir"]>>): Promise<void> => {
    const usable = entries.filter(
      (e) => e.name !== "" && e.name !== "." && e.name !== ".." && !e.name.includes("/"),
    );
    // Stats are read-only, so a few run ahead of the walk: through the host each one is a round trip,
    // and a folder of thousands of notes would otherwise wait for them one by one.
    const noteFiles = withFiles
      ? usable.filter((e) => e.isFile && !e.isSymlink && isNoteFileName(e.name))
      : [];
    const ahead = new Map<MirrorDirEntry, Promise<{ m: number; s: number }>>();
    let next = 0;
    const pump = () => {
      while (next < noteFiles.length && ahead.size < statsAhead) {
        const e = noteFiles[next++];
        ahead.set(e, statOf(`${dir}/${e.name}`));
      }
    };
    for (const entry of usable) {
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
        pump();
        const stat = await ahead.get(entry)!;
        ahead.delete(entry);
        if (!claim(k)) {
          result.files.delete(k);
          continue;
        }
        result.files.set(k, { path, ...stat });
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
