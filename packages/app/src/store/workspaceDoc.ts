import * as Y from "yjs";
import { askDatabaseExists, whenNotesKnown, type NotesKnown } from "./notesKnown";
import { WorkspacePersistence, type PersistenceState } from "./persistence";

/**
 * The one replicated document holding everything the user writes, created at page load and kept for the
 * page's life. Records are nested maps; each note's Markdown is a Y.Text in "contents" under the note id.
 */
export const workspaceDoc = new Y.Doc();
export const notesMap: Y.Map<Y.Map<unknown>> = workspaceDoc.getMap("notes");
export const foldersMap: Y.Map<Y.Map<unknown>> = workspaceDoc.getMap("folders");
export const contentsMap: Y.Map<Y.Text> = workspaceDoc.getMap("contents");

export const workspaceDbName = "tolvar-notes-workspace";

// Asked before the persistence below opens the database, which creates it when missing.
export const existedBefore = askDatabaseExists(workspaceDbName, typeof indexedDB === "undefined" ? undefined : indexedDB);

/** Local persistence of the document; `whenSynced` resolves once stored notes are loaded (or loading failed). */
export const workspacePersistence = new WorkspacePersistence(workspaceDbName, workspaceDoc);

const notesKnown = whenNotesKnown(existedBefore, workspacePersistence.whenSynced);

/**
 * Resolves once what the workspace holds is known: its stored notes are loaded, or no workspace was ever
 * stored here (a first start), which is known well before its new database is ready.
 */
export function workspaceNotesKnown(): Promise<NotesKnown> {
  return notesKnown;
}

export interface PersistenceStatus {
  state: PersistenceState;
  /** French warning that changes are not being saved, or null. */
  failure: string | null;
}

export function getPersistenceStatus(): PersistenceStatus {
  return { state: workspacePersistence.state, failure: workspacePersistence.failure };
}

/** Calls the listener whenever the storage state changes; answers the unsubscribe function. */
export function subscribePersistenceStatus(listener: (status: PersistenceStatus) => void): () => void {
  const handler = () => listener(getPersistenceStatus());
  workspacePersistence.on("status", handler);
  return () => workspacePersistence.off("status", handler);
}

/** Whether some write of the workspace has not committed yet (or the stored notes are still loading). */
export function isWorkspaceWriting(): boolean {
  return workspacePersistence.writing || workspacePersistence.state === "loading";
}

/** Calls the listener when writes start or all have committed, and when the storage state changes. */
export function subscribeWorkspaceWrites(listener: () => void): () => void {
  workspacePersistence.on("writes", listener);
  workspacePersistence.on("status", listener);
  return () => {
    workspacePersistence.off("writes", listener);
    workspacePersistence.off("status", listener);
  };
}
