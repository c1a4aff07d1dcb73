/** What every step of a pass shares: the mirror's state, the disk, the workspace, and what the pass reports. */
import type { SliceOptions } from "../store/slices";
import type { MirrorFs } from "./fsApi";
import type { MirrorMemo } from "./passMemo";
import type { MirrorFileRecord } from "./records";
import type { MirrorStore } from "./storeApi";
import type { Listings } from "./walk";

/** What the mirror remembers between passes. */
export interface MirrorState {
  files: Map<string, MirrorFileRecord>;
  dirs: Map<string, string>;
  /** whether the mirror folder's file system folds case in names; null until probed */
  foldCase: boolean | null;
  /**
   * True when local storage holds exactly `files` and `dirs`, so a pass that changed neither need not
   * write them again. Whoever changes the records outside a pass clears it.
   */
  recordsSaved?: boolean;
}

/** What one pass changed, for logs, tests and benchmarks. */
export interface MirrorPassReport {
  /** the root lacked its marker: a new or replaced folder */
  rootNew: boolean;
  recordsReset: boolean;
  notesCreated: number;
  notesReplaced: number;
  /** the application's text of a note changed on both sides went to its version history */
  appVersionsInHistory: number;
  /** ... or, the history failing, to a note of its own */
  appVersionsKept: number;
  notesArchived: number;
  filesWritten: number;
  filesRemoved: number;
  editsKeptAsNotes: number;
  attachmentsWritten: number;
  dirsRemoved: number;
  foldersCreated: number;
  foldersDeleted: number;
  dirsCreated: number;
  /** live notes the pass could not give a file: a name another note holds, or a write that failed */
  notesWithoutFile: { id: string; title: string; path: string; reason: "shared" | "failed"; error?: string }[];
  /** note files left unread: not UTF-8 text, or unreadable */
  filesSkipped: { path: string; error: string }[];
  /** attachments whose stored data does not decode */
  attachmentsSkipped: string[];
  /** files and removals left alone because another program changed the file meanwhile (read next pass) */
  changedMeanwhile: number;
  /** files changed outside that the pass left for the next one, having read for as long as it may */
  readsDeferred: number;
  /** files the pass had to remove and could not (their records stay: tried again next pass) */
  removalsFailed: { path: string; error: string; dir: boolean }[];
  /** attachment files that could not be written (tried again next pass) */
  attachmentsFailed: { path: string; error: string }[];
  /** directories that could not be created (tried again next pass) */
  dirsFailed: { path: string; error: string }[];
  /** what the leftover sweep before the pass put back or removed; the error when it could not run */
  leftovers: { restored: string[]; kept: string[]; removed: string[] } | { failed: unknown } | null;
}


export function emptyReport(): MirrorPassReport {
  return {
    rootNew: false,
    recordsReset: false,
    notesCreated: 0,
    notesReplaced: 0,
    appVersionsInHistory: 0,
    appVersionsKept: 0,
    notesArchived: 0,
    filesWritten: 0,
    filesRemoved: 0,
    editsKeptAsNotes: 0,
    attachmentsWritten: 0,
    dirsRemoved: 0,
    foldersCreated: 0,
    foldersDeleted: 0,
    dirsCreated: 0,
    notesWithoutFile: [],
    filesSkipped: [],
    attachmentsSkipped: [],
    changedMeanwhile: 0,
    readsDeferred: 0,
    removalsFailed: [],
    attachmentsFailed: [],
    dirsFailed: [],
    leftovers: null,
  };
}

/** One pass's working set, handed to each step. */
export interface PassContext {
  /** the disk, forgetting the listings around each path a call may change */
  fs: MirrorFs;
  listings: Listings;
  store: MirrorStore;
  files: Map<string, MirrorFileRecord>;
  dirs: Map<string, string>;
  root: string;
  /** the path key on this disk (folding case or not) */
  key: (path: string) => string;
  /** at or below an entry the walks could not see into: nothing is concluded there */
  covered: (k: string) => boolean;
  contentHash: (text: string) => string;
  /** The same hash, of a long text a slice at a time with the page's turn between slices. */
  hashText: (text: string) => Promise<string>;
  memo?: MirrorMemo;
  now: () => Date;
  report: MirrorPassReport;
  /**
   * Stores these records at once, in the same task as the workspace change they describe: notes made from
   * files are stored with the records that say those files are theirs.
   */
  saveRecords: (entries: [string, MirrorFileRecord][]) => void;
  slices?: SliceOptions;
  /** how long the pass reads files changed outside before it writes (ms); `readHoldMs` unless given */
  readHoldMs?: number;
}

export function parentPath(path: string): string {
  return path.slice(0, path.lastIndexOf("/"));
}

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/** The on-disk directory names between the root and a file. */
export function dirSegments(filePath: string): string[] {
  return parentPath(filePath).split("/").slice(1);
}

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
