import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import * as Y from "yjs";
import { BulkRedraw, bulkChangeOrigin } from "./bulkRedraw";
import type { WorkspaceStorage } from "./workspace";
import { useWorkspace } from "./workspaceContext";
import { onFirstSynced } from "./workspaceChanges";
import { subscribeWorkspaceWrites, type PersistenceStatus } from "./workspaceDoc";
import { isPartOfLoad } from "./storedLoad";

/**
 * A counter bumped on every change to notes or folders (and once when stored notes have loaded); changes that
 * stream in (`bulkChangeOrigin`) bump it at most every so often, after their own task.
 */
export function useWorkspaceVersion(): number {
  const { notes: notesMap, folders: foldersMap, persistence } = useWorkspace();
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const bump = () => setVersion((v) => v + 1);
    const bulk = new BulkRedraw(bump);
    const observer = (_events: Y.YEvent<Y.AbstractType<unknown>>[], transaction: Y.Transaction) => {
      if (isPartOfLoad(transaction)) return; // the "synced" bump covers the whole load
      if (transaction.origin === bulkChangeOrigin) bulk.request();
      else bump();
    };
    notesMap.observeDeep(observer);
    foldersMap.observeDeep(observer);
    const stopSynced = onFirstSynced(persistence, bump);
    return () => {
      notesMap.unobserveDeep(observer);
      foldersMap.unobserveDeep(observer);
      bulk.stop();
      stopSynced();
    };
  }, [notesMap, foldersMap, persistence]);
  return version;
}

/** A counter bumped `ms` after the last change to any note text (trailing debounce), and once the notes have loaded. */
export function useContentsVersion(ms = 300): number {
  const { contents: contentsMap, persistence } = useWorkspace();
  const [version, setVersion] = useState(0);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const schedule = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        setVersion((v) => v + 1);
      }, ms);
    };
    const observer = (_events: Y.YEvent<Y.AbstractType<unknown>>[], transaction: Y.Transaction) => {
      if (!isPartOfLoad(transaction)) schedule();
    };
    contentsMap.observeDeep(observer);
    const stopSynced = onFirstSynced(persistence, schedule);
    return () => {
      if (timer !== null) clearTimeout(timer);
      contentsMap.unobserveDeep(observer);
      stopSynced();
    };
  }, [ms, contentsMap, persistence]);
  return version;
}

/** The storage state and whether writes are still on their way to the database, for the saved indicator. */
export interface SaveState extends PersistenceStatus {
  writing: boolean;
}

const lastSaveStates = new WeakMap<WorkspaceStorage, SaveState>();
function readSaveState(persistence: WorkspaceStorage): SaveState {
  const { state, failure } = persistence;
  const writing = persistence.writing || state === "loading";
  const last = lastSaveStates.get(persistence);
  if (last && last.state === state && last.failure === failure && last.writing === writing) return last;
  const next = { state, failure, writing };
  lastSaveStates.set(persistence, next);
  return next;
}

export function useSaveState(): SaveState {
  const { persistence } = useWorkspace();
  const subscribe = useCallback((listener: () => void) => subscribeWorkspaceWrites(listener, persistence), [persistence]);
  return useSyncExternalStore(subscribe, () => readSaveState(persistence));
}

/**
 * The note's shared text, or null while it has none. A note's record and its text can arrive in two
 * separate updates (sync, the local database), and a text may be replaced whole; whoever binds to the
 * text follows this value, not only the note id.
 */
export function useSharedNoteText(noteId: string): Y.Text | null {
  const { contents: contentsMap } = useWorkspace();
  const [, setVersion] = useState(0);
  const value = contentsMap.get(noteId);
  const text = value instanceof Y.Text ? value : null;
  useEffect(() => {
    const bump = () => setVersion((v) => v + 1);
    const observer = (event: Y.YMapEvent<Y.Text>) => {
      if (event.keysChanged.has(noteId)) bump();
    };
    contentsMap.observe(observer);
    // It may have come between the render and this subscription.
    if (contentsMap.get(noteId) !== value) bump();
    return () => contentsMap.unobserve(observer);
  }, [noteId, value, contentsMap]);
  return text;
}
