import type * as Y from "yjs";
import { contentsMap, getNoteContent, getNoteText } from "../../store";
import { captureDelayMs, captureSnapshot } from "./historyDb";

// One timer for the whole workspace: any change to any note's text postpones the capture of every
// changed note, so nothing is written while the user (or a remote device) keeps typing.
const changedNoteIds = new Set<string>();
let captureTimer: ReturnType<typeof setTimeout> | null = null;
let started = false;

/** Snapshots every note changed since the last capture, side by side, with its text as it is now. */
export async function captureChangedNotes(): Promise<void> {
  const ids = [...changedNoteIds];
  changedNoteIds.clear();
  // A note deleted since its change has no text left: capturing "" would add an empty version to its history.
  const live = ids.filter((id) => getNoteText(id) !== null);
  await Promise.all(live.map((id) => captureSnapshot(id, getNoteContent(id))));
}

function onContentsChange(events: Y.YEvent<Y.AbstractType<unknown>>[]): void {
  for (const event of events) {
    // A change inside a note's text has that note's id first in its path; adding or removing a whole
    // text (creating or deleting a note) is an event of the map itself, with an empty path.
    const first = event.path[0];
    if (typeof first === "string") changedNoteIds.add(first);
  }
  if (captureTimer !== null) clearTimeout(captureTimer);
  captureTimer = setTimeout(() => {
    captureTimer = null;
    void captureChangedNotes();
  }, captureDelayMs);
}

/** Starts the capture scheduler for the page's life; later calls (a remounted app root) change nothing. */
export function startVersionCapture(): void {
  if (started) return;
  started = true;
  contentsMap.observeDeep(onContentsChange);
}
