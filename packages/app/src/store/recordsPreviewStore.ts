import { effectiveFolderParents, listFolders } from "./folders";
import { encodeFirstScreen } from "./previewFirstScreen";
import { decodeRecordsPreview, recordsPreviewKey, type RecordsPreview } from "./recordsPreview";
import type { NoteRecord } from "./records";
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
const byTitle = (a: NoteRecord, b: NoteRecord) => collator.compare(a.title, b.title);

/**
 * The preview's budgets in local storage (characters), tried in turn while the storage refuses it: the first
 * holds thousands of rows and leaves most of the page's quota to the rest; the last, about a screen's rows.
 */
const previewBudgets = [256 * 1024, 32 * 1024, 4 * 1024];

let failure: string | null = null;
/** The user closed the failure's notice: it shows again only after a copy was stored and another failed. */
let failureDismissed = false;
const failureListeners = new Set<() => void>();

function setFailure(text: string | null): void {
  if (text === failure) return;
  failure = text;
  if (text === null) failureDismissed = false;
  for (const listener of [...failureListeners]) listener();
}

/** Why the last copy of the preview could not be stored, in French, to tell; null while it is stored. */
export function previewWriteFailure(): string | null {
  return failureDismissed ? null : failure;
}

export function dismissPreviewWriteFailure(): void {
  failureDismissed = true;
  for (const listener of [...failureListeners]) listener();
}

/** Calls the listener when what `previewWriteFailure` answers may have changed; answers the unsubscribe. */
export function subscribePreviewWriteFailure(listener: () => void): () => void {
  failureListeners.add(listener);
  return () => failureListeners.delete(listener);
}

function isQuotaError(e: unknown): boolean {
  return e instanceof DOMException && (e.name === "QuotaExceededError" || e.name === "NS_ERROR_DOM_QUOTA_REACHED");
}

function previewFailureText(e: unknown): string {
  const why = isQuotaError(e) ? "l'espace de stockage de la page est plein" : e instanceof Error ? e.message : String(e);
  return `L'aperçu de la liste des notes n'a pas pu être enregistré (${why}). Au prochain démarrage, la liste s'affichera une fois l'espace de travail chargé.`;
}

/**
 * Copies the records into the preview now, if the workspace loaded whole: within the first budget the
 * storage takes. Refused at every one, the preview is removed and the failure told.
 */
export function writeRecordsPreview(): void {
  if (!previewState().loadedWhole) return;
  const store = storage();
  if (!store) return;
  let refusal: unknown = null;
  try {
    const notes = listNoteSnapshots();
    const folders = listFolders();
    const parents = effectiveFolderParents(folders);
    for (const budget of previewBudgets) {
      try {
        store.setItem(recordsPreviewKey, encodeFirstScreen(notes, folders, parents, budget, byTitle));
        setFailure(null);
        return;
      } catch (e) {
        refusal = e;
        if (!isQuotaError(e)) break; // a smaller copy would fare no better
      }
    }
  } catch (e) {
    refusal = e;
  }
  try {
    store.removeItem(recordsPreviewKey); // an older copy would be drawn, and stay wrong
  } catch {
    // nothing stored either way
  }
  const text = previewFailureText(refusal);
  if (text !== failure) console.warn(text, refusal);
  setFailure(text);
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
