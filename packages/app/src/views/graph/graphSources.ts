import type { Transaction, YEvent, AbstractType } from "yjs";
import { contentsMap, foldersMap, isPartOfLoad, notesMap, onFirstSynced, workspacePersistence } from "../../store";

export const textDelayMs = 500;

/**
 * Calls `onChange` at once after any note or folder record change (and when the stored notes
 * have loaded), and 500 ms after the last change to any note's text. Answers the unsubscribe
 * function. Unlike the store's version hooks this re-renders nothing by itself: the graph decides.
 */
export function subscribeGraphSources(onChange: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  type Observer = (events: YEvent<AbstractType<unknown>>[], transaction: Transaction) => void;
  // The slices of the stored workspace's load are left to the "synced" call that follows them.
  const unlessLoading = (act: () => void): Observer => (_events, transaction) => {
    if (!isPartOfLoad(transaction)) act();
  };
  const onRecords = unlessLoading(() => onChange());
  const onTexts = unlessLoading(() => later());
  const now = () => onChange();
  const later = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      onChange();
    }, textDelayMs);
  };
  notesMap.observeDeep(onRecords);
  foldersMap.observeDeep(onRecords);
  contentsMap.observeDeep(onTexts);
  const stopSynced = onFirstSynced(workspacePersistence, now);
  return () => {
    if (timer !== null) clearTimeout(timer);
    notesMap.unobserveDeep(onRecords);
    foldersMap.unobserveDeep(onRecords);
    contentsMap.unobserveDeep(onTexts);
    stopSynced();
  };
}
