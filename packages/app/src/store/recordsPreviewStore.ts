import { listFolders } from "./folders";
import { decodeRecordsPreview, encodeRecordsPreview, recordsPreviewKey, type RecordsPreview } from "./recordsPreview";
import { listNoteSnapshots } from "./recordSnapshots";
import { YMapEvent, type AbstractType, type YEvent } from "yjs";
import { foldersMap, notesMap, perWorkspace, workspacePersistence } from "./workspaceDoc";

/** The record keys the preview holds: a change to any other (a note's time at each keystroke) leaves it as it is. */
const shownKeys = new Set(["title", "folderId", "pinned", "favorite", "archived", "icon"]);

/** Whether record changes touch what the preview holds: notes added or removed, or a key it shows. */
export function changesPreview(events: readonly YEvent<AbstractType<unknown>>[]): boolean {
  return events.some(
    (event) => event.target === notesMap || (event instanceof YMapEvent && [...event.keysChanged].some((key) => shownKeys.has(key))),
  );
}

/** A change to the records is copied into the preview at most this long after it (ms). */
export const previewWriteDelayMs = 2000;

const storage = (): Storage | null => {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
};

/** This page's preview state, per workspace. */
const previewState = perWorkspace(() => ({
  /** The last session's preview, once read. */
  atStart: undefined as RecordsPreview | null | undefined,
  /** True once the stored workspace loaded whole: only then does the document hold everything. */
  loadedWhole: false,
}));

/**
 * The preview the last session left, to draw while this one's stored workspace loads; null once it has
 * loaded (or failed), and when there is none. Read once.
 */
export function loadingPreview(): RecordsPreview | null {
  if (workspacePersistence.synced) return null;
  const state = previewState();
  if (state.atStart === undefined) {
    try {
      state.atStart = decodeRecordsPreview(storage()?.getItem(recordsPreviewKey) ?? null);
    } catch {
      state.atStart = null;
    }
  }
  return state.atStart;
}

// Notes are stored by title, as the sidebar lists them: sorting the next start's copy is then one pass.
const collator = new Intl.Collator("fr");

/** Copies the records into the preview now, if the workspace loaded whole. A refusal (quota) drops the preview. */
export function writeRecordsPreview(): void {
  if (!previewState().loadedWhole) return;
  const store = storage();
  if (!store) return;
  try {
    const notes = [...listNoteSnapshots()].sort((a, b) => collator.compare(a.title, b.title));
    store.setItem(recordsPreviewKey, encodeRecordsPreview(notes, listFolders()));
  } catch {
    try {
      store.removeItem(recordsPreviewKey); // an older copy would be drawn, and stay wrong
    } catch {
      // nothing stored either way
    }
  }
}

/**
 * Keeps the preview following the records once the stored workspace has loaded whole: written then, and
 * after each burst of record changes. Answers the function that stops.
 */
export function keepRecordsPreview(): () => void {
  let stopped = false;
  let following = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const schedule = () => {
    if (timer !== null || stopped) return;
    timer = setTimeout(() => {
      timer = null;
      writeRecordsPreview();
    }, previewWriteDelayMs);
  };
  const onNotes = (events: YEvent<AbstractType<unknown>>[]) => {
    if (changesPreview(events)) schedule();
  };
  const state = previewState();
  const notes = notesMap;
  const folders = foldersMap;
  void workspacePersistence.whenSynced.then((p) => {
    if (stopped || p.state !== "ready") return;
    state.loadedWhole = true;
    following = true;
    schedule();
    notes.observeDeep(onNotes);
    folders.observeDeep(schedule);
  });
  return () => {
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    if (!following) return;
    notes.unobserveDeep(onNotes);
    folders.unobserveDeep(schedule);
  };
}
