/**
 * The file-system calls the mirror makes: the shape of the desktop bridge's fs module (paths relative to the
 * Documents folder, "/" separators). The pass takes it as a dependency so it can run on an in-memory disk.
 */
export interface MirrorDirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
  /**
   * The entry's own size (bytes) and modification time (ms), as a stat of it would report them, when the
   * listing carries them: the walk then needs no stat per file. Absent, the walk stats the file.
   */
  size?: number;
  mtime?: number | null;
}

export interface MirrorStat {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number | null;
}

export interface MirrorWatchEvent {
  kind: string;
  paths: string[];
}

/** No entry at the path; or the file of this size, time and (when given) content hash. */
export type MirrorWriteExpectation = { absent: true } | MirrorFileExpectation;
export type MirrorFileExpectation = { size: number; mtime: number; hash?: string };

export type MirrorWriteResult =
  | { status: "written"; size: number; mtime: number | null }
  | { status: "exists" }
  | { status: "changed" }
  | { status: "failed"; error: string };

/** What a sweep did, each path relative to the Documents folder. */
export interface MirrorLeftoverSweep {
  removed: string[];
  restored: string[];
  kept: string[];
}

export interface MirrorFs {
  exists(path: string): Promise<boolean>;
  mkdir(path: string, options?: { recursive?: boolean }): Promise<void>;
  readDir(path: string): Promise<MirrorDirEntry[]>;
  stat(path: string): Promise<MirrorStat>;
  readTextFile(path: string): Promise<string>;
  writeTextFile(path: string, text: string): Promise<void>;
  /**
   * Atomic writes, each only where its guard holds at the moment the file takes its name; the answer carries
   * each written file's own size and time.
   */
  writeTextFiles(files: { path: string; text: string; expect?: MirrorWriteExpectation }[]): Promise<MirrorWriteResult[]>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  /** Atomic, and only where nothing is at the path as the file takes its name ("exists" otherwise). */
  writeFileIfAbsent(path: string, bytes: Uint8Array): Promise<MirrorWriteResult>;
  /**
   * Clears what the host's own atomic steps left below a folder after a crash: half-written temp files
   * removed, files a removal had set aside put back under their name, or beside it when that is taken.
   */
  sweepLeftovers(path: string): Promise<MirrorLeftoverSweep>;
  /** Removes a file only while it still has this size and time. */
  removeIfUnchanged(path: string, expected: MirrorFileExpectation): Promise<"removed" | "changed" | "absent">;
  remove(path: string, options?: { recursive?: boolean }): Promise<void>;
  watch(
    path: string,
    cb: (ev: MirrorWatchEvent) => void,
    options?: { recursive?: boolean },
  ): Promise<() => void>;
}
