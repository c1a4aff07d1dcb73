/**
 * Earlier texts of each note, kept on this device in a database of their own: snapshots are never part of
 * the workspace document, so they are neither replicated nor written to the Markdown folder.
 */

import { ReopeningDatabase } from "../store/reopeningDatabase";

export const historyDbName = "tolvar-history";
export const snapshotStore = "snapshots";
export const snapshotsPerNote = 25;
export const captureDelayMs = 60_000;

export interface VersionSnapshot {
  key: number;
  noteId: string;
  ts: number;
  content: string;
}

/**
 * What became of a capture: written, not needed (the newest snapshot already holds the text, or a note
 * with no history is blank), or failed (the database could not be read or written).
 */
export type CaptureOutcome = "saved" | "unchanged" | "blank" | "failed";

/**
 * Opened on first use and kept while it works. After the storage process ended it is opened again through
 * a new frame, and a request that failed on the lost connection is made again; when it cannot be opened,
 * each operation fails and its caller keeps what it had: the text stays in the note, a text the mirror
 * replaces becomes a version note, an assistant's replacement or a fold is not made, a restore asks first.
 */
const history = new ReopeningDatabase({
  name: historyDbName,
  version: 1,
  upgrade(db) {
    if (db.objectStoreNames.contains(snapshotStore)) return;
    const store = db.createObjectStore(snapshotStore, { keyPath: "key", autoIncrement: true });
    store.createIndex("noteId", "noteId", { unique: false });
  },
});

export function openHistoryDb(): Promise<IDBDatabase> {
  const open = history.open();
  // No caller may be left with an unhandled rejection when it only wanted to know the promise exists.
  open.catch(() => undefined);
  return open;
}

/** Runs one request on the snapshots store; answers its result once the transaction has committed. */
export function historyTransaction<T>(mode: IDBTransactionMode, issue: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  return history.run(
    (db) =>
      new Promise<T>((resolve, reject) => {
        const tx = db.transaction(snapshotStore, mode);
        const request = issue(tx.objectStore(snapshotStore));
        tx.oncomplete = () => resolve(request.result);
        tx.onerror = () => reject(request.error ?? tx.error ?? new Error("history request failed"));
        tx.onabort = () => reject(tx.error ?? new Error("history transaction aborted"));
      }),
  );
}

/** Newest first; equal times (a restore's capture in the same millisecond) by the order they were added. */
function newestFirst(a: VersionSnapshot, b: VersionSnapshot): number {
  return b.ts - a.ts || b.key - a.key;
}

async function readSnapshots(noteId: string): Promise<VersionSnapshot[]> {
  const all = await historyTransaction("readonly", (s) => s.index("noteId").getAll(noteId) as IDBRequest<VersionSnapshot[]>);
  return all.sort(newestFirst);
}

/** The note's snapshots, newest first; null when the database cannot be read. */
export async function loadSnapshots(noteId: string): Promise<VersionSnapshot[] | null> {
  try {
    return await readSnapshots(noteId);
  } catch {
    return null;
  }
}

/** The note's snapshots, newest first; an empty list when the database cannot be read. */
export async function listSnapshots(noteId: string): Promise<VersionSnapshot[]> {
  try {
    return await readSnapshots(noteId);
  } catch {
    return [];
  }
}

/** Deletes every snapshot of the note after the newest 25, one transaction each. */
async function trimSnapshots(noteId: string): Promise<void> {
  const extra = (await readSnapshots(noteId)).slice(snapshotsPerNote);
  for (const snap of extra) await historyTransaction("readwrite", (s) => s.delete(snap.key));
}

// Each note's captures and the deletion of its history run one after another: a capture that read before
// a deletion cannot add its snapshot after it, and two captures never trim each other's reads.
const noteQueues = new Map<string, Promise<unknown>>();

function inNoteQueue<T>(noteId: string, task: () => Promise<T>): Promise<T> {
  const previous = noteQueues.get(noteId) ?? Promise.resolve();
  const run = previous.then(task, task);
  const tail = run.catch(() => undefined);
  noteQueues.set(noteId, tail);
  void tail.then(() => {
    if (noteQueues.get(noteId) === tail) noteQueues.delete(noteId);
  });
  return run;
}

/** Runs after every queued task of these notes, and holds each of their queues until it is done. */
function inNotesQueue<T>(noteIds: string[], task: () => Promise<T>): Promise<T> {
  const previous = Promise.all(noteIds.map((id) => (noteQueues.get(id) ?? Promise.resolve()).catch(() => undefined)));
  const run = previous.then(task);
  const tail = run.catch(() => undefined);
  for (const id of noteIds) {
    noteQueues.set(id, tail);
    void tail.then(() => {
      if (noteQueues.get(id) === tail) noteQueues.delete(id);
    });
  }
  return run;
}

/**
 * Keeps several texts, each in its note's history, in one transaction: a database write costs the same
 * for one snapshot as for hundreds, and a program that rewrote a thousand files at once would otherwise
 * wait for a thousand writes one after the other. Each note's history is trimmed in the same transaction.
 * Answers, for each entry, whether its note's history now holds its text (false for every entry when the
 * database failed; false for a blank first text, as `captureSnapshot` keeps none). Never rejects.
 */
export function keepManyInHistory(entries: readonly { noteId: string; text: string }[]): Promise<boolean[]> {
  if (entries.length === 0) return Promise.resolve([]);
  const byNote = new Map<string, number[]>();
  entries.forEach((e, i) => {
    const list = byNote.get(e.noteId);
    if (list) list.push(i);
    else byNote.set(e.noteId, [i]);
  });
  return inNotesQueue([...byNote.keys()], () =>
    history
      .run((db) => new Promise<boolean[]>((resolve, reject) => {
        const kept = entries.map(() => false);
        const tx = db.transaction(snapshotStore, "readwrite");
        const store = tx.objectStore(snapshotStore);
        for (const [noteId, indices] of byNote) {
          const read = store.index("noteId").getAll(noteId) as IDBRequest<VersionSnapshot[]>;
          read.onsuccess = () => {
            const existing = read.result.sort(newestFirst);
            let newest = existing[0]?.content;
            let added = 0;
            for (const i of indices) {
              const text = entries[i].text;
              if (newest === text) {
                kept[i] = true;
                continue;
              }
              if (newest === undefined && text.trim() === "") continue;
              store.add({ noteId, ts: Date.now(), content: text });
              newest = text;
              added++;
              kept[i] = true;
            }
            for (const old of existing.slice(Math.max(0, snapshotsPerNote - added))) store.delete(old.key);
          };
        }
        tx.oncomplete = () => resolve(kept);
        tx.onerror = () => reject(tx.error ?? new Error("history request failed"));
        tx.onabort = () => reject(tx.error ?? new Error("history transaction aborted"));
      }))
      .catch(() => entries.map(() => false)),
  );
}

/**
 * Adds the text as the note's newest snapshot, then trims its history. Without `force` a text equal to the
 * newest snapshot is not added again; a blank text is never a note's first snapshot. Never rejects.
 */
export function captureSnapshot(noteId: string, text: string, force = false): Promise<CaptureOutcome> {
  return inNoteQueue(noteId, () => addSnapshot(noteId, text, force));
}

async function addSnapshot(noteId: string, text: string, force: boolean): Promise<CaptureOutcome> {
  try {
    const existing = await readSnapshots(noteId);
    if (!force && existing.length > 0 && existing[0].content === text) return "unchanged";
    if (existing.length === 0 && text.trim() === "") return "blank";
    await historyTransaction("readwrite", (s) => s.add({ noteId, ts: Date.now(), content: text }));
  } catch {
    return "failed";
  }
  try {
    await trimSnapshots(noteId);
  } catch {
    // the snapshot is written; the next capture trims again
  }
  return "saved";
}

/**
 * Deletes every snapshot of a note, once its turn comes after the note's captures already asked for, and
 * only when `stillDeleted` then holds (a note brought back keeps its history). Answers false when the
 * database refused; never rejects.
 */
export function deleteNoteHistory(noteId: string, stillDeleted: () => boolean = () => true): Promise<boolean> {
  return inNoteQueue(noteId, async () => {
    if (!stillDeleted()) return true;
    try {
      const keys = await historyTransaction("readonly", (s) => s.index("noteId").getAllKeys(noteId));
      // One transaction for all of them: a history is either still there or gone, never half of it.
      if (keys.length > 0)
        await historyTransaction("readwrite", (s) => {
          let last: IDBRequest<undefined> | null = null;
          for (const key of keys) last = s.delete(key);
          return last!;
        });
      return true;
    } catch {
      return false;
    }
  });
}

/** Closes the database once what was asked of it is done (on the way out of the window); never rejects. */
export async function closeHistoryDb(): Promise<void> {
  await Promise.all([...noteQueues.values()]);
  await history.close();
}

/** Keeps a text in the note's history; answers whether the history now holds it as its newest entry. */
export async function keepInHistory(noteId: string, text: string): Promise<boolean> {
  const outcome = await captureSnapshot(noteId, text);
  return outcome === "saved" || outcome === "unchanged";
}
