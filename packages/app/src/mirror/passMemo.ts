/**
 * What one pass keeps for the next: every note's content hash and the index of live notes by path. A quiet
 * pass would otherwise rebuild both from the whole workspace, at a cost that grows with the notes. Both
 * stay valid only because the workspace's own change observers drop them the moment something they depend
 * on changes; nothing else may fill them.
 */
import type * as Y from "yjs";
import type { MirrorNote } from "./storeApi";

/** Live notes by path key, each with the path its note maps to. */
export type LiveIndex = Map<string, { note: MirrorNote; path: string }>;

/** Live notes whose path another note holds: they have no file of their own. */
export type SharedNames = { note: MirrorNote; path: string; holder: MirrorNote }[];

export interface MirrorMemo {
  /** note id → content hash of the note's current text; an entry leaves as soon as that text changes */
  readonly hashes: Map<string, string>;
  /** grows with every change to a note record or a folder: the things a note's path depends on */
  readonly recordsVersion: number;
  /** the last index a pass built, at the records version and case folding it was built for */
  index: { version: number; fold: boolean; live: LiveIndex; shared: SharedNames } | null;
  /** the text of these notes changed (null: of any note) */
  contentsChanged(ids: Iterable<string> | null): void;
  /**
   * A mark of this moment, and whether a note's text changed after one: a hash taken over several tasks
   * may fill `hashes` only when its text did not change meanwhile.
   */
  mark(): number;
  changedSince(id: string, mark: number): boolean;
  recordsChanged(): void;
}

export function createMirrorMemo(): MirrorMemo {
  let version = 0;
  // Changes counted as they come: the count at a note's last change, and at the last change of them all.
  let changes = 0;
  let allChanged = 0;
  const changedAt = new Map<string, number>();
  const memo: MirrorMemo = {
    hashes: new Map(),
    get recordsVersion() {
      return version;
    },
    index: null,
    contentsChanged(ids) {
      changes++;
      if (ids === null) {
        memo.hashes.clear();
        changedAt.clear();
        allChanged = changes;
      } else {
        for (const id of ids) {
          memo.hashes.delete(id);
          changedAt.set(id, changes);
        }
      }
    },
    mark: () => changes,
    changedSince: (id, mark) => allChanged > mark || (changedAt.get(id) ?? 0) > mark,
    recordsChanged() {
      version++;
      memo.index = null;
    },
  };
  return memo;
}

export interface WorkspaceMaps {
  contentsMap: Y.Map<Y.Text>;
  notesMap: Y.Map<Y.Map<unknown>>;
  foldersMap: Y.Map<Y.Map<unknown>>;
}

/**
 * The note ids whose text a batch of changes to the contents map touched: a text added, replaced or
 * removed under its id, or edited in place. Null when an event can't be placed, so everything is dropped.
 */
function touchedNotes(contents: Y.Map<Y.Text>, events: Y.YEvent<Y.AbstractType<unknown>>[]): Set<string> | null {
  const ids = new Set<string>();
  for (const event of events) {
    if (event.target === contents) {
      for (const id of event.changes.keys.keys()) ids.add(id);
      continue;
    }
    const id = event.path[0];
    if (typeof id !== "string") return null;
    ids.add(id);
  }
  return ids;
}

/** Keeps a memo in step with the workspace document; answers the call that stops following it. */
export function followWorkspace(memo: MirrorMemo, maps: WorkspaceMaps): () => void {
  const onContents = (events: Y.YEvent<Y.AbstractType<unknown>>[]) =>
    memo.contentsChanged(touchedNotes(maps.contentsMap, events));
  const onRecords = () => memo.recordsChanged();
  maps.contentsMap.observeDeep(onContents);
  maps.notesMap.observeDeep(onRecords);
  maps.foldersMap.observeDeep(onRecords);
  return () => {
    maps.contentsMap.unobserveDeep(onContents);
    maps.notesMap.unobserveDeep(onRecords);
    maps.foldersMap.unobserveDeep(onRecords);
  };
}
