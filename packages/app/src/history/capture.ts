import type * as Y from "yjs";
import { contentsMap, getNoteContent, getNoteText, isPartOfLoad, textPieceOrigin } from "../store";
import { captureDelayMs, captureSnapshot, deleteNoteHistory } from "./historyDb";
import { reportHistoryFailure } from "./historyNotice";

// One timer per changed note: a note is captured a minute after its own last change, whatever happens to
// the other notes meanwhile, so a busy note (or a remote device typing) holds back no other note's capture.
const captureTimers = new Map<string, ReturnType<typeof setTimeout>>();
let started = false;

/**
 * Snapshots one note with its text as it is now; a note deleted meanwhile has nothing to keep. A capture
 * the storage refused is tried again a minute later (unless a newer change asked for one already), with
 * the text as it is then: the storage may be back by then (its process started again, space freed).
 */
async function captureNote(noteId: string): Promise<void> {
  if (getNoteText(noteId) === null) return;
  if ((await captureSnapshot(noteId, getNoteContent(noteId))) !== "failed") return;
  reportHistoryFailure("capture");
  if (!captureTimers.has(noteId)) scheduleCapture(noteId);
}

/** Snapshots every note whose capture is still waiting, side by side (the window is closing, say). */
export async function captureChangedNotes(): Promise<void> {
  const ids = [...captureTimers.keys()];
  for (const id of ids) clearTimeout(captureTimers.get(id));
  captureTimers.clear();
  await Promise.all(ids.map(captureNote));
}

function scheduleCapture(noteId: string): void {
  const pending = captureTimers.get(noteId);
  if (pending !== undefined) clearTimeout(pending);
  captureTimers.set(
    noteId,
    setTimeout(() => {
      captureTimers.delete(noteId);
      void captureNote(noteId);
    }, captureDelayMs),
  );
}

/** A deleted note takes its history with it, on every device where it is deleted. */
function forgetNote(noteId: string): void {
  const pending = captureTimers.get(noteId);
  if (pending !== undefined) clearTimeout(pending);
  captureTimers.delete(noteId);
  void deleteNoteHistory(noteId, () => getNoteText(noteId) === null).then((ok) => {
    if (!ok) reportHistoryFailure("delete");
  });
}

function onContentsChange(events: Y.YEvent<Y.AbstractType<unknown>>[], transaction: Y.Transaction): void {
  // Loading the stored workspace changes no note: its texts arrive in slices, each an edit to the eye.
  if (isPartOfLoad(transaction)) return;
  for (const event of events) {
    // A long text going in before its note exists is nobody's edit: its note's history starts after it.
    if (event.transaction.origin === textPieceOrigin) continue;
    // A change inside a note's text has that note's id first in its path; adding or removing a whole
    // text (creating or deleting a note) is an event of the map itself, with an empty path.
    const first = event.path[0];
    if (typeof first === "string") scheduleCapture(first);
    else if (event.target === contentsMap)
      event.changes.keys.forEach((change, key) => {
        if (change.action === "delete") forgetNote(key);
      });
  }
}

/** Starts the capture scheduler for the page's life; later calls (a remounted app root) change nothing. */
export function startVersionCapture(): void {
  if (started) return;
  started = true;
  contentsMap.observeDeep(onContentsChange);
}
