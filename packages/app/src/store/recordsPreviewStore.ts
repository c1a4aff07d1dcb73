import { afterFrames } from "../util/afterFrames";
import { listFolders } from "./folders";
import { decodeRecordsPreview, encodeRecordsPreview, recordsPreviewKey, type RecordsPreview } from "./recordsPreview";
import { listNoteSnapshots } from "./recordSnapshots";
import { YMapEvent, type AbstractType, type YEvent } from "yjs";
import { foldersMap, notesMap, workspacePersistence } from "./workspaceDoc";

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

let atStart: RecordsPreview | null | undefined;

/**
 * The preview the last session left, to draw while this one's stored workspace loads; null once it has
 * loaded (or failed), and when there is none. Read once.
 */
export function loadingPreview(): RecordsPreview | null {
  if (workspacePersistence.synced) return null;
  if (atStart === undefined) {
    try {
      atStart = decodeRecordsPreview(storage()?.getItem(recordsPreviewKey) ?? null);
    } catch {
      atStart = null;
    }
  }
  return atStart;
}

/** The longest the stored updates wait for the preview to be on screen (ms). */
export const previewHoldMs = 1000;

let releaseHold: (() => void) | null = null;

/**
 * When the last session left a preview, the stored updates wait to be applied until the preview's rows
 * have been painted (`previewDrawn`), or `boundMs` at most (a window whose sidebar is hidden).
 */
export function holdLoadForPreview(boundMs = previewHoldMs): void {
  if (!loadingPreview() || releaseHold) return;
  const held = new Promise<void>((resolve) => {
    releaseHold = resolve;
    setTimeout(resolve, boundMs);
  });
  workspacePersistence.holdApply(held);
}

/**
 * The preview's rows are committed: the stored updates are applied in a task of their own once the next
 * two frames, which show them, are painted.
 */
export function previewDrawn(): void {
  const release = releaseHold;
  if (!release) return;
  void afterFrames(2, previewHoldMs).then(() => setTimeout(release, 0));
}

/** True once the stored workspace loaded whole: only then does the document hold everything. */
let loadedWhole = false;

// Notes are stored by title, as the sidebar lists them: sorting the next start's copy is then one pass.
const collator = new Intl.Collator("fr");

/** Copies the records into the preview now, if the workspace loaded whole. A refusal (quota) drops the preview. */
export function writeRecordsPreview(): void {
  if (!loadedWhole) return;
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
  void workspacePersistence.whenSynced.then((p) => {
    if (stopped || p.state !== "ready") return;
    loadedWhole = true;
    following = true;
    schedule();
    notesMap.observeDeep(onNotes);
    foldersMap.observeDeep(schedule);
  });
  return () => {
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    if (!following) return;
    notesMap.unobserveDeep(onNotes);
    foldersMap.unobserveDeep(schedule);
  };
}
