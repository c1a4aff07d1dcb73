/**
 * What a pass does, decided without the disk: from the walk, the records and the notes, each step's list of
 * actions, every destructive one with the precondition the apply step checks at the moment it acts (a file
 * written only where no file is, or only over the very file the walk saw; removed only while it still has
 * the size and time its record or the walk gave). A precondition that fails leaves the file for the next
 * pass, which reads it by the usual rules.
 */
import type { MirrorWriteExpectation } from "./fsApi";
import { isAtOrBelow } from "./naming";
import type { LiveIndex } from "./passMemo";
import { sizeAndTimeProve } from "./racy";
import type { MirrorFileRecord } from "./records";
import type { MirrorFolder, MirrorNote } from "./storeApi";
import type { ScannedFile } from "./walk";

type Records = ReadonlyMap<string, MirrorFileRecord>;
type Covered = (k: string) => boolean;

/**
 * The file matches its record: not changed since the mirror last wrote or read it. Equal size and time say so
 * only of a settled record (racy.ts); a racy one's file is read and its text tells.
 */
export function matchesRecord(rec: MirrorFileRecord | undefined, file: ScannedFile): boolean {
  return rec !== undefined && sizeAndTimeProve(rec) && rec.m === file.m && rec.s === file.s;
}

export interface DiskPlan {
  /** keys whose file matches its record */
  unchanged: string[];
  /** files changed since their record, or never recorded, to read: with the live note at their path */
  reads: { key: string; file: ScannedFile; note: MirrorNote | null }[];
  /** live notes whose recorded file is gone: deleted outside */
  archives: { key: string; note: MirrorNote }[];
}

/** Disk to workspace. A recorded file whose note left its path is no read here: the stale step takes it. */
export function planDiskToWorkspace(scan: ReadonlyMap<string, ScannedFile>, records: Records, live: LiveIndex, covered: Covered): DiskPlan {
  const plan: DiskPlan = { unchanged: [], reads: [], archives: [] };
  for (const [key, file] of scan) {
    if (covered(key)) continue;
    const held = live.get(key);
    const rec = records.get(key);
    if (matchesRecord(rec, file)) plan.unchanged.push(key);
    else if (held || !rec) plan.reads.push({ key, file, note: held?.note ?? null });
  }
  for (const [key, { note }] of live) {
    if (!scan.has(key) && records.has(key) && !covered(key)) plan.archives.push({ key, note });
  }
  return plan;
}

export type ReadOutcome = "same" | "replace" | "replace-keeping-app-text";

/**
 * What a file's text, just read, does to the note it belongs to. The file wins when it changed since its
 * record (or has none) and differs from the note; whatever text the note held then goes to its history first,
 * also when the note had not changed since the record: another program may have saved a copy it read before
 * the application's last edit reached the file, and that edit would be gone.
 */
export function decideRead(fileText: string, fileHash: string, rec: MirrorFileRecord | undefined, noteText: string): ReadOutcome {
  if ((rec && fileHash === rec.h) || fileText === noteText) return "same";
  return noteText.trim() !== "" ? "replace-keeping-app-text" : "replace";
}

export type FileOwner = { kind: "note"; note: MirrorNote } | { kind: "import" } | { kind: "none" };

/**
 * Whose news a file just read is. Unchanged since its record: nobody's. Changed: the live note at its path's,
 * unless the record says the file was another note's, one that has left the name since (retitled, moved,
 * deleted): an outside edit belongs to the note whose file it was when it was written, so it becomes a note of
 * its own rather than the text of whichever note took the name. Without a live note it is a new note too.
 */
export function fileOwner(
  rec: MirrorFileRecord | undefined,
  held: MirrorNote | null,
  fileHash: string,
  live: (id: string) => MirrorNote | null,
): FileOwner {
  if (rec && rec.h === fileHash) return { kind: "none" };
  if (rec?.n !== undefined && rec.n !== held?.id) return { kind: "import" };
  const note = held ? live(held.id) : null;
  return note ? { kind: "note", note } : { kind: "import" };
}

export interface WriteAction {
  key: string;
  noteId: string;
  /** the walk's own spelling of an existing file, else the note's path */
  path: string;
  /** the hash of the note's text when planned (the apply step takes the text afresh) */
  hash: string;
  expect: MirrorWriteExpectation;
}

/**
 * Workspace to disk: each live note whose text differs from its file's record. A file the walk found is
 * replaced only while it is the very file the walk saw (size, time and the text its record holds), and only
 * when that file is known to match its record or was read in this pass; a note without a file gets one only
 * where no entry has its name.
 */
export function planWrites(
  live: LiveIndex,
  scan: ReadonlyMap<string, ScannedFile>,
  records: Records,
  known: ReadonlySet<string>,
  covered: Covered,
  noteHash: (noteId: string) => string,
): WriteAction[] {
  const out: WriteAction[] = [];
  for (const [key, { note, path }] of live) {
    if (covered(key)) continue;
    const onDisk = scan.get(key);
    if (onDisk && (!known.has(key) || onDisk.s < 0)) continue; // changed outside and not read: never overwritten blind
    const hash = noteHash(note.id);
    if (records.get(key)?.h === hash) continue;
    out.push(
      onDisk
        ? { key, noteId: note.id, path: onDisk.path, hash, expect: { size: onDisk.s, mtime: onDisk.m, hash: records.get(key)!.h } }
        : { key, noteId: note.id, path, hash, expect: { absent: true } },
    );
  }
  return out;
}

export interface StaleAction {
  key: string;
  file: ScannedFile;
  record: MirrorFileRecord;
  /** the file doesn't match its record: read it before removing, an edit made outside becomes a note */
  verify: boolean;
}

/**
 * Records naming a note this workspace never held: written as the note was made, while the document holding
 * it was never stored (a storage failure, a database lost). Such a file is the only copy of its text: taken
 * for the file of a note removed here, it would be deleted; without its record it comes in as a new note.
 */
export function recordsOfUnheldNotes(records: Records, everHeld: (id: string) => boolean): string[] {
  const keys: string[] = [];
  for (const [key, record] of records) if (record.n !== undefined && !everHeld(record.n)) keys.push(key);
  return keys;
}

/**
 * Notes whose text no file holds now: live notes that some record names, none of them at a live path. The
 * file a record gives such a note is its text's only copy on disk, and stays until the note has one again.
 */
export function notesAwaitingFile(records: Records, liveKeys: ReadonlySet<string>, isLive: (id: string) => boolean): Set<string> {
  const filed = new Set<string>();
  for (const k of liveKeys) {
    const n = records.get(k)?.n;
    if (n !== undefined) filed.add(n);
  }
  const awaiting = new Set<string>();
  for (const { n } of records.values()) if (n !== undefined && !filed.has(n) && isLive(n)) awaiting.add(n);
  return awaiting;
}

/**
 * Recorded files that no live note maps to any more (retitled, moved, archived or deleted here). A file
 * leaves only once its note has a file again or was removed here: one whose note still awaits a file (its
 * new name taken, its write failed) is kept with its record.
 */
export function planStale(
  records: Records,
  liveKeys: ReadonlySet<string>,
  scan: ReadonlyMap<string, ScannedFile>,
  known: ReadonlySet<string>,
  covered: Covered,
  awaitingFile: ReadonlySet<string> = new Set(),
): { drop: string[]; remove: StaleAction[] } {
  const plan: { drop: string[]; remove: StaleAction[] } = { drop: [], remove: [] };
  for (const [key, record] of records) {
    if (liveKeys.has(key) || covered(key)) continue;
    const file = scan.get(key);
    if (!file) plan.drop.push(key);
    else if (record.n !== undefined && awaitingFile.has(record.n)) continue;
    else if (file.s >= 0) plan.remove.push({ key, file, record, verify: !known.has(key) });
    // else: no size to check a removal against; kept, and tried again next pass
  }
  return plan;
}

function deepestFirst<T>(entries: [string, T][], path: (v: T) => string): [string, T][] {
  // Array.prototype.sort is stable, so equal lengths keep walk order
  return entries.sort((a, b) => path(b[1]).length - path(a[1]).length);
}

/**
 * Directories without a folder, deepest first: one that mirrored a folder before (removed or retitled here)
 * is taken away, with only what the mirror wrote; one never recorded was made outside and gets its folder
 * chain (which also gives a folder to each directory above it).
 */
export function planOrphanDirs(
  foundDirs: ReadonlyMap<string, string>,
  folderKeys: ReadonlySet<string>,
  recordedDirs: ReadonlySet<string>,
  root: string,
  key: (path: string) => string,
  covered: Covered,
): { remove: [string, string][]; adopt: [string, string][] } {
  const plan = { remove: [] as [string, string][], adopt: [] as [string, string][] };
  const hasFolder = new Set(folderKeys);
  const orphans = deepestFirst(
    [...foundDirs].filter(([k]) => !hasFolder.has(k)),
    (p) => p,
  );
  for (const [k, path] of orphans) {
    if (covered(k) || hasFolder.has(k)) continue;
    if (recordedDirs.has(k)) {
      plan.remove.push([k, path]);
    } else {
      plan.adopt.push([k, path]);
      const segments = path.split("/").slice(1);
      for (let i = 1; i <= segments.length; i++) hasFolder.add(key([root, ...segments.slice(0, i)].join("/")));
    }
  }
  return plan;
}

export interface FolderEntry {
  folder: MirrorFolder;
  path: string;
}

/** Folders without a directory, deepest first: recorded ones were deleted outside, others get one. */
export function planFoldersWithoutDir(
  folders: [string, FolderEntry][],
  foundDirs: ReadonlyMap<string, string>,
  recordedDirs: ReadonlySet<string>,
  covered: Covered,
): { deleteFolders: [string, FolderEntry][]; makeDirs: [string, FolderEntry][] } {
  const plan = { deleteFolders: [] as [string, FolderEntry][], makeDirs: [] as [string, FolderEntry][] };
  for (const entry of deepestFirst(folders, (e) => e.path)) {
    const [k] = entry;
    if (foundDirs.has(k) || covered(k)) continue;
    (recordedDirs.has(k) ? plan.deleteFolders : plan.makeDirs).push(entry);
  }
  return plan;
}

/** Directory records to drop with a directory taken away: it and everything below it. */
export function recordsBelow(keys: Iterable<string>, k: string): string[] {
  return [...keys].filter((dk) => isAtOrBelow(dk, k));
}
