import { contentsMap, foldersMap, notesMap, workspacePersistence } from "../../store";

export const textDelayMs = 500;

/**
 * Calls `onChange` at once after any note or folder record change (and when the stored notes
 * have loaded), and 500 ms after the last change to any note's text. Answers the unsubscribe
 * function. Unlike the store's version hooks this re-renders nothing by itself: the graph decides.
 */
export function subscribeGraphSources(onChange: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const now = () => onChange();
  const later = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      onChange();
    }, textDelayMs);
  };
  notesMap.observeDeep(now);
  foldersMap.observeDeep(now);
  contentsMap.observeDeep(later);
  // Not `once`: it wraps the listener, which `off` then cannot find, and each graph left while loading kept one.
  const persistence = workspacePersistence;
  const waiting = !persistence.synced;
  const synced = () => {
    persistence.off("synced", synced);
    now();
  };
  if (waiting) persistence.on("synced", synced);
  return () => {
    if (timer !== null) clearTimeout(timer);
    notesMap.unobserveDeep(now);
    foldersMap.unobserveDeep(now);
    contentsMap.unobserveDeep(later);
    if (waiting) persistence.off("synced", synced);
  };
}
