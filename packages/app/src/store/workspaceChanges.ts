import type * as Y from "yjs";
import { BulkRedraw, bulkChangeOrigin } from "./bulkRedraw";
import { isPartOfLoad } from "./storedLoad";
import type { WorkspaceStorage } from "./workspace";
import { contentsMap, foldersMap, notesMap, workspaceDoc, workspacePersistence } from "./workspaceDoc";

/**
 * The workspace's changes as outside stores read them (`useSyncExternalStore`): a count of the transactions
 * that changed the records (or the texts), and a call to each reader after them. A reader keeps what it
 * derived with the count it read and knows it stale by the count whenever it is asked, even for a change
 * made before it subscribed (between a view's render and its subscription, which no call tells).
 */

type Listener = () => void;

/** Calls `onSynced` once when the local persistence first settles, unless it already had; answers the stop. */
export function onFirstSynced(persistence: WorkspaceStorage, onSynced: () => void): () => void {
  if (persistence.synced) return () => {};
  // Not `once`: it wraps the listener, which `off` then cannot find, and every unmount while loading left one.
  const handler = () => {
    persistence.off("synced", handler);
    onSynced();
  };
  persistence.on("synced", handler);
  return () => persistence.off("synced", handler);
}

/**
 * The transactions that changed some of `types`, counted and told once the types' own observers have run (a
 * reader asked then finds what they gathered). Changes streamed in (`bulkChangeOrigin`) are told at most
 * every so often, to every reader in the same turn: the views they serve redraw once for all of them.
 */
class Changes {
  count = 0;
  private readonly listeners = new Set<Listener>();
  private readonly bulk: BulkRedraw | null;

  constructor(doc: Y.Doc, types: readonly object[], batchBulk: boolean) {
    this.bulk = batchBulk ? new BulkRedraw(() => this.tell()) : null;
    doc.on("afterTransaction", (transaction: Y.Transaction) => {
      const changed: ReadonlyMap<object, unknown> = transaction.changedParentTypes;
      if (!types.some((type) => changed.has(type))) return;
      this.count++;
      // The stored workspace's load goes in slice by slice: readers are told once, on "synced".
      if (this.listeners.size === 0 || isPartOfLoad(transaction)) return;
      if (this.bulk && transaction.origin === bulkChangeOrigin) this.bulk.request();
      else this.tell();
    });
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private tell(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

interface WorkspaceChanges {
  records: Changes;
  contents: Changes;
}

/** Counted from the first question on, for the document's life. */
const byDoc = new WeakMap<Y.Doc, WorkspaceChanges>();

function changes(): WorkspaceChanges {
  let found = byDoc.get(workspaceDoc);
  if (!found) {
    found = {
      records: new Changes(workspaceDoc, [notesMap, foldersMap], true),
      contents: new Changes(workspaceDoc, [contentsMap], false),
    };
    byDoc.set(workspaceDoc, found);
  }
  return found;
}

/** A number that changes with every transaction that changed notes' or folders' records. */
export function recordChangeCount(): number {
  return changes().records.count;
}

/** A number that changes with every transaction that changed a note's text. */
export function contentChangeCount(): number {
  return changes().contents.count;
}

/**
 * Calls `listener` after each change to notes or folders (streamed ones at most every so often) and once when
 * the stored notes have loaded; answers the unsubscribe.
 */
export function subscribeRecordChanges(listener: Listener): () => void {
  const stop = changes().records.subscribe(listener);
  const stopSynced = onFirstSynced(workspacePersistence, listener);
  return () => {
    stop();
    stopSynced();
  };
}

/** Calls `listener` `ms` after the last change to any note's text (and once the stored notes have loaded). */
export function subscribeContentChanges(listener: Listener, ms: number): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const schedule = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      listener();
    }, ms);
  };
  const stop = changes().contents.subscribe(schedule);
  const stopSynced = onFirstSynced(workspacePersistence, schedule);
  return () => {
    if (timer !== null) clearTimeout(timer);
    stop();
    stopSynced();
  };
}
