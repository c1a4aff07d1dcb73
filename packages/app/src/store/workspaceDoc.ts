import type * as Y from "yjs";
import type { NotesKnown } from "./notesKnown";
import type { PersistenceState } from "./persistence";
import type { Workspace, WorkspaceStorage } from "./workspace";

export { workspaceDbName } from "./workspace";

/**
 * The workspace the store's functions work on: none until the start-up (or a test) installs one, which
 * main.tsx does before anything reads the store. These bindings follow `installWorkspace`.
 */
export let workspaceDoc: Y.Doc;
export let notesMap: Y.Map<Y.Map<unknown>>;
export let foldersMap: Y.Map<Y.Map<unknown>>;
export let contentsMap: Y.Map<Y.Text>;
export let attachmentsMap: Y.Map<Y.Map<unknown>>;
export let boardsMap: Y.Map<Y.Map<unknown>>;
/** Local persistence of the document; `whenSynced` resolves once stored notes are loaded (or loading failed). */
export let workspacePersistence: WorkspaceStorage;

let current: Workspace | null = null;

/** Makes `workspace` the one the store works on; the previous one is left as it is. */
export function installWorkspace(workspace: Workspace): Workspace {
  current = workspace;
  workspaceDoc = workspace.doc;
  notesMap = workspace.notes;
  foldersMap = workspace.folders;
  contentsMap = workspace.contents;
  attachmentsMap = workspace.attachments;
  boardsMap = workspace.boards;
  workspacePersistence = workspace.persistence;
  return workspace;
}

/** The workspace installed; throws before there is one, which is a start-up out of order. */
export function currentWorkspace(): Workspace {
  if (!current) throw new Error("No workspace is installed yet.");
  return current;
}

/**
 * Resolves once what the workspace holds is known: its stored notes are loaded, or no workspace was ever
 * stored here (a first start), which is known well before its new database is ready.
 */
export function workspaceNotesKnown(): Promise<NotesKnown> {
  return currentWorkspace().notesKnown;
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
  const persistence = workspacePersistence;
  const handler = () => listener(getPersistenceStatus());
  persistence.on("status", handler);
  return () => persistence.off("status", handler);
}

/** Whether some write of the workspace has not committed yet (or the stored notes are still loading). */
export function isWorkspaceWriting(): boolean {
  return workspacePersistence.writing || workspacePersistence.state === "loading";
}

/** Calls the listener when writes start or all have committed, and when the storage state changes. */
export function subscribeWorkspaceWrites(listener: () => void, persistence: WorkspaceStorage = workspacePersistence): () => void {
  persistence.on("writes", listener);
  persistence.on("status", listener);
  return () => {
    persistence.off("writes", listener);
    persistence.off("status", listener);
  };
}

/**
 * A value kept per workspace (a start-up promise, a judgement made once): made on first use for the
 * installed workspace, so a workspace installed later starts afresh.
 */
export function perWorkspace<T>(make: (workspace: Workspace) => T): () => T {
  const values = new WeakMap<Workspace, T>();
  return () => {
    const workspace = currentWorkspace();
    if (!values.has(workspace)) values.set(workspace, make(workspace));
    return values.get(workspace)!;
  };
}
