/**
 * Before its window goes (the close button, a logout, `kill`), the desktop host sends the page
 * "tolvar://flush" and closes the view once the page answers "tolvar://flushed", or a few seconds later
 * when it does not. The page answers only once what it holds is stored: the workspace's writes have
 * committed, the notes changed within the last minute are in their history, and both databases are closed.
 */
import { workspacePersistence } from "../store";
import { captureChangedNotes, closeHistoryDb } from "../views/history";

export const flushEvent = "tolvar://flush";
export const flushedEvent = "tolvar://flushed";

export interface QuitSteps {
  flushWorkspace(): Promise<void>;
  closeWorkspace(): Promise<void>;
  captureHistory(): Promise<void>;
  closeHistory(): Promise<void>;
}

const pageSteps: QuitSteps = {
  flushWorkspace: () => workspacePersistence.flush(),
  closeWorkspace: () => workspacePersistence.destroy(),
  captureHistory: captureChangedNotes,
  closeHistory: closeHistoryDb,
};

/**
 * Stores everything; the workspace does not wait for the history (its own database), and a failing step
 * stops only what depends on it. Never rejects.
 */
export async function storeBeforeQuit(steps: QuitSteps = pageSteps): Promise<void> {
  await Promise.allSettled([
    steps.flushWorkspace().then(() => steps.closeWorkspace()),
    steps.captureHistory().finally(() => steps.closeHistory()),
  ]);
}

/** Desktop only: answers the host's flush request, once, however often it is asked. */
export function answerQuitRequests(): void {
  let storing: Promise<void> | null = null;
  void import("../bridge/event")
    .then(({ listen, emit }) =>
      listen(flushEvent, () => {
        storing ??= storeBeforeQuit();
        void storing.then(() => emit(flushedEvent)).catch(() => {});
      }),
    )
    .catch(() => {
      // no listener: the host closes the window without waiting, as it would for a page still loading
    });
}
