/** The mirror's memory of the disk, kept in local storage between passes and sessions. */
import { yieldToPage } from "../store/slices";

export const mirrorFilesKey = "tolvar.mirror.synced";
export const mirrorDirsKey = "tolvar.mirror.syncedDirs";

/** The last state in which the mirror wrote or read a note file. */
export interface MirrorFileRecord {
  /** content hash of the text written or read */
  h: string;
  /** modification time (ms) reported right after that write or at that read; 0 when none */
  m: number;
  /** size in bytes at that moment; -1 when none */
  s: number;
  /** id of the note the file mirrored, when known: tells the records of another workspace apart */
  n?: string;
  /**
   * racy: taken within the file system's time grain of the file's time, so a save of the same size in that
   * grain leaves size and time equal; the file is read until a read a grain later settles it
   */
  u?: true;
}

export type KeyValueStorage = Pick<Storage, "getItem" | "setItem"> & {
  removeItem?: (key: string) => void;
  /** every key held, when the storage can tell: stale journal slices are found by it */
  keys?: () => string[];
  /** settles once what was set is stored for good; false when that failed */
  flush?: () => Promise<boolean>;
};

/**
 * Records of notes just made from files, stored slice by slice during a pass: each slice's own entries under
 * a key of their own, so storing them costs what the slice holds, not the whole record. The next full save
 * takes them in and clears the journal; a session that ends before it reads them back.
 */
const journalKey = `${mirrorFilesKey}.journal`;
const journalEntryKey = (i: number) => `${journalKey}.${i}`;

function journalLength(storage: KeyValueStorage): number {
  const n = Number(storage.getItem(journalKey) ?? 0);
  return Number.isInteger(n) && n > 0 ? n : 0;
}

/** Stores these entries beside the full record, in the same task as the notes they describe. */
export function journalFileRecords(storage: KeyValueStorage, entries: [string, MirrorFileRecord][]): boolean {
  try {
    const n = journalLength(storage);
    storage.setItem(journalEntryKey(n), JSON.stringify(Object.fromEntries(entries)));
    storage.setItem(journalKey, String(n + 1));
    return true;
  } catch {
    return false;
  }
}

function parseObject(storage: KeyValueStorage, key: string): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(key) ?? "{}");
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** Path key → record. A plain text value is an older record holding the hash alone: it forces a re-read. */
export function loadSyncedFiles(storage: KeyValueStorage): Map<string, MirrorFileRecord> {
  const files = new Map<string, MirrorFileRecord>();
  const stored = [parseObject(storage, mirrorFilesKey)];
  for (let i = 0, n = journalLength(storage); i < n; i++) stored.push(parseObject(storage, journalEntryKey(i)));
  for (const [key, value] of stored.flatMap((o) => Object.entries(o))) {
    if (typeof value === "string") {
      files.set(key, { h: value, m: 0, s: -1 });
    } else if (value && typeof value === "object") {
      const v = value as Record<string, unknown>;
      const record: MirrorFileRecord = {
        h: typeof v.h === "string" ? v.h : "",
        m: typeof v.m === "number" ? v.m : 0,
        s: typeof v.s === "number" ? v.s : -1,
      };
      if (typeof v.n === "string") record.n = v.n;
      if (v.u === true) record.u = true;
      files.set(key, record);
    }
  }
  return files;
}

/** Path key → directory path, for every directory that mirrored a folder when last seen. */
export function loadSyncedDirs(storage: KeyValueStorage): Map<string, string> {
  const dirs = new Map<string, string>();
  for (const [key, value] of Object.entries(parseObject(storage, mirrorDirsKey))) {
    if (typeof value === "string") dirs.set(key, value);
  }
  return dirs;
}

/** Writes both records, files first; answers false when storage refused (the memory copies stay). */
export function saveMirrorRecords(
  storage: KeyValueStorage,
  files: Map<string, MirrorFileRecord>,
  dirs: Map<string, string>,
): boolean {
  return storeRecordTexts(storage, JSON.stringify(Object.fromEntries(files)), dirs);
}

/** About 2 ms of JSON text on a quiet machine. */
const recordSliceUnits = 64 * 1024;

/**
 * `saveMirrorRecords`, the files' record's text built across the page's turns: at thousands of files it takes
 * longer than a task may. Each entry's text is made on its own (the whole is `JSON.stringify`'s text of the
 * same object), with a pause once a slice's worth is made. The text is stored in one step with the journal's
 * clearing, as there. Only a pass changes the records, and the pass saving them waits for this, so the text
 * is of the records as they are.
 */
export async function saveMirrorRecordsInSlices(
  storage: KeyValueStorage,
  files: Map<string, MirrorFileRecord>,
  dirs: Map<string, string>,
  pause: () => Promise<void> = yieldToPage,
): Promise<boolean> {
  const parts: string[] = [];
  let sincePause = 0;
  for (const [key, record] of files) {
    if (sincePause >= recordSliceUnits) {
      sincePause = 0;
      await pause();
    }
    const part = `${JSON.stringify(key)}:${JSON.stringify(record)}`;
    parts.push(part);
    sincePause += part.length;
  }
  return storeRecordTexts(storage, `{${parts.join(",")}}`, dirs);
}

function storeRecordTexts(storage: KeyValueStorage, filesText: string, dirs: Map<string, string>): boolean {
  try {
    storage.setItem(mirrorFilesKey, filesText);
    const slices = journalLength(storage);
    if (slices > 0) storage.setItem(journalKey, "0");
    storage.setItem(mirrorDirsKey, JSON.stringify(Object.fromEntries(dirs)));
    dropJournalSlices(storage, slices);
  } catch {
    return false;
  }
  return true;
}

/**
 * The journal's slices, taken into the full record just stored: left behind, they would hold room for
 * nothing (thousands of them, a quarter of local storage's quota). Slices an older version left beyond the
 * journal's count go too, when the storage lists its keys.
 */
function dropJournalSlices(storage: KeyValueStorage, counted: number): void {
  const { removeItem } = storage;
  if (!removeItem) return;
  try {
    const prefix = `${journalKey}.`;
    const listed = storage.keys?.().filter((k) => k.startsWith(prefix)) ?? [];
    const countedKeys = Array.from({ length: counted }, (_, i) => journalEntryKey(i));
    for (const k of new Set([...countedKeys, ...listed])) removeItem.call(storage, k);
  } catch {
    // left for the next full save
  }
}
