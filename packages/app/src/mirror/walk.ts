import { yieldToPage } from "../store/slices";
import type { MirrorDirEntry, MirrorFs } from "./fsApi";
import { isAtOrBelow, isNoteFileName, pathKey } from "./naming";

/** Stats and listings are read-only, so a few run ahead of the walk (each is a host round trip). */
const statsAhead = 16;
const listingsAhead = 16;

/**
 * Entries of one listing looked at in one task. A folder of a hundred thousand files, another program's
 * that the mirror leaves alone, would otherwise hold the page for tens of milliseconds in each loop over
 * it, on every pass while that program writes them (each of its writes asks for a pass).
 */
export const entriesPerTask = 2000;

/** What a listing carries about a file, when it carries it: no stat needed. */
export function listedStat(entry: MirrorDirEntry): { m: number; s: number } | null {
  if (typeof entry.size !== "number") return null;
  return { m: typeof entry.mtime === "number" ? entry.mtime : 0, s: entry.size };
}

type Listing = { entries: MirrorDirEntry[] } | { failed: unknown };

/**
 * The directory listings of one pass, each read from the disk once. A second walk over a disk the pass has
 * not changed since the first gets the same listings without asking the host again; `forget` a path before
 * any call that may change it.
 */
export class Listings {
  private readonly read = new Map<string, Promise<Listing>>();

  constructor(private readonly fs: MirrorFs) {}

  list(path: string): Promise<Listing> {
    let listing = this.read.get(path);
    if (!listing) {
      listing = this.fs.readDir(path).then(
        (entries) => ({ entries }),
        (failed: unknown) => ({ failed }),
      );
      this.read.set(path, listing);
    }
    return listing;
  }

  /** The entries of a directory already listed without failure, or null. */
  async known(path: string): Promise<MirrorDirEntry[] | null> {
    const listing = this.read.get(path);
    if (!listing) return null;
    const got = await listing;
    return "entries" in got ? got.entries : null;
  }

  /**
   * Drops what a change at `path` may have made stale: the listings of its ancestors (a new or removed
   * entry, directories a recursive mkdir made), of itself and of everything below it. Without a path, all.
   * Paths are compared folded and in NFC, the widest sense of "the same name", so no stale listing stays.
   */
  forget(path?: string): void {
    if (path === undefined) {
      this.read.clear();
      return;
    }
    const changed = pathKey(path, true);
    for (const listed of [...this.read.keys()]) {
      const k = pathKey(listed, true);
      if (isAtOrBelow(k, changed) || isAtOrBelow(changed, k)) this.read.delete(listed);
    }
  }
}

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
  listings: Listings = new Listings(fs),
  pause: () => Promise<void> = yieldToPage,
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

  const visit = async (dir: string, entries: MirrorDirEntry[]): Promise<void> => {
    // One look at each entry: what to list, what to stat (only files whose listing lacks size and time).
    const subdirs: MirrorDirEntry[] = [];
    const toStat: MirrorDirEntry[] = [];
    const usable: MirrorDirEntry[] = [];
    for (let i = 0; i < entries.length; i++) {
      if (i > 0 && i % entriesPerTask === 0) await pause();
      const e = entries[i];
      if (e.name === "" || e.name === "." || e.name === ".." || e.name.includes("/")) continue;
      usable.push(e);
      if (e.isSymlink) continue;
      if (e.isDirectory) subdirs.push(e);
      else if (withFiles && e.isFile && typeof e.size !== "number" && isNoteFileName(e.name)) toStat.push(e);
    }
    const statAhead = new Map<MirrorDirEntry, Promise<{ m: number; s: number }>>();
    let nextStat = 0;
    const pumpStats = () => {
      while (nextStat < toStat.length && statAhead.size < statsAhead) {
        const e = toStat[nextStat++];
        statAhead.set(e, statOf(`${dir}/${e.name}`));
      }
    };
    // Sub-directories are listed a few ahead too; they are still visited one at a time, in listing order.
    const listAhead = new Map<MirrorDirEntry, Promise<Listing>>();
    let nextList = 0;
    const pumpListings = () => {
      while (nextList < subdirs.length && listAhead.size < listingsAhead) {
        const e = subdirs[nextList++];
        listAhead.set(e, listings.list(`${dir}/${e.name}`));
      }
    };
    pumpListings();
    for (let i = 0; i < usable.length; i++) {
      if (i > 0 && i % entriesPerTask === 0) await pause();
      const entry = usable[i];
      if (entry.isSymlink) {
        result.opaque.push(key(`${dir}/${entry.name}`));
        continue;
      }
      if (entry.isDirectory) {
        const path = `${dir}/${entry.name}`;
        const k = key(path);
        pumpListings();
        const listing = await listAhead.get(entry)!;
        listAhead.delete(entry);
        pumpListings();
        if (!claim(k)) continue;
        result.dirs.set(k, path);
        if ("failed" in listing) {
          result.opaque.push(k);
          continue;
        }
        await visit(path, listing.entries);
      } else if (withFiles && entry.isFile && isNoteFileName(entry.name)) {
        const path = `${dir}/${entry.name}`;
        const k = key(path);
        let m: number;
        let s: number;
        if (typeof entry.size === "number") {
          m = typeof entry.mtime === "number" ? entry.mtime : 0;
          s = entry.size;
        } else {
          pumpStats();
          ({ m, s } = await statAhead.get(entry)!);
          statAhead.delete(entry);
        }
        if (!claim(k)) {
          result.files.delete(k);
          continue;
        }
        result.files.set(k, { path, m, s });
      }
    }
  };

  const top = await listings.list(root);
  if ("failed" in top) throw top.failed;
  await visit(root, top.entries);
  return result;
}

/** Whether a key lies at or below one of the walk's opaque entries. */
export function isCovered(k: string, opaque: readonly string[]): boolean {
  for (const o of opaque) if (isAtOrBelow(k, o)) return true;
  return false;
}
