import * as store from "../../src/store";
import type { WorkspacePersistence } from "../../src/store/persistence";

store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));

/** Resolves once every write queued so far on the workspace database has completed. */
function flushed(): Promise<void> {
  const db = (store.workspacePersistence as WorkspacePersistence).db;
  if (!db) return Promise.resolve();
  return new Promise((ok, fail) => {
    // Transactions on one connection over the same store run in order: this one ends after the writes.
    const tx = db.transaction(["updates"], "readonly");
    tx.oncomplete = () => ok();
    tx.onerror = tx.onabort = () => fail(tx.error);
  });
}

store.workspacePersistence.whenSynced.then(() => Object.assign(window, { store, flushed, ready: true }));
