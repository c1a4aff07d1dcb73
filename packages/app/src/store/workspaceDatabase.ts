/**
 * The workspace database's layout, in y-indexeddb's own (an "updates" store of appended updates and a
 * "custom" store), and waiting for its writes.
 */
import type { DatabaseLayout } from "./reopeningDatabase";

export const workspaceStores = ["updates", "custom"] as const;

/** The layout of the database named `name`, opened at whatever version it has. */
export function workspaceLayout(name: string): DatabaseLayout {
  return {
    name,
    stores: workspaceStores,
    upgrade(db) {
      if (!db.objectStoreNames.contains("updates")) db.createObjectStore("updates", { autoIncrement: true });
      if (!db.objectStoreNames.contains("custom")) db.createObjectStore("custom");
    },
  };
}

/** Resolves once a read-write transaction issued now (hence after every earlier one) has settled. */
export function barrier(db: IDBDatabase): Promise<void> {
  return new Promise<void>((done) => {
    try {
      const tx = db.transaction(["updates"], "readwrite");
      tx.objectStore("updates").count();
      tx.oncomplete = tx.onabort = tx.onerror = () => done();
    } catch {
      done(); // a database closed meanwhile takes no barrier; what it held was handed over already
    }
  });
}
