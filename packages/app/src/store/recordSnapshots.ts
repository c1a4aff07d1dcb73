import * as Y from "yjs";
import type { NoteRecord } from "./records";
import { notesMap, perWorkspace, workspaceDoc } from "./workspaceDoc";

// Views that redraw on every record change (the sidebar at each title keystroke) would otherwise turn every
// record of a large workspace into a plain object each time. A record's snapshot is kept until that record
// changes; the snapshots are shared between readers, so they are frozen.

const snapshots = new WeakMap<Y.Map<unknown>, Readonly<NoteRecord>>();

/** Drops a record's snapshot when it changes; followed from the first snapshot taken of each workspace. */
const followRecords = perWorkspace(({ notes }) =>
  notes.observeDeep((events) => {
    for (const event of events) {
      if (event.target === notes) continue; // records added or removed: a new record has no snapshot yet
      const rec = notes.get(String(event.path[0] ?? ""));
      if (rec instanceof Y.Map) snapshots.delete(rec);
    }
  }),
);

function snapshotOf(id: string, rec: Y.Map<unknown>, inTransaction: boolean): Readonly<NoteRecord> {
  const kept = inTransaction ? undefined : snapshots.get(rec);
  if (kept) return kept;
  const plain = rec.toJSON() as NoteRecord;
  plain.id = id;
  const frozen = Object.freeze(plain);
  if (!inTransaction) snapshots.set(rec, frozen);
  return frozen;
}

/**
 * Every note, archived included, in the map's own order (as `listNotes`), as read-only snapshots that stay
 * the same objects while their records do not change. Inside a transaction, where the change events have not
 * run yet, every record is read afresh.
 */
export function listNoteSnapshots(): Readonly<NoteRecord>[] {
  followRecords();
  const inTransaction = workspaceDoc._transaction !== null;
  const out: Readonly<NoteRecord>[] = [];
  notesMap.forEach((rec, id) => {
    if (rec instanceof Y.Map) out.push(snapshotOf(id, rec, inTransaction));
  });
  return out;
}
