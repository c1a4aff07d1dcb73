/**
 * Before its window goes (the close button, a logout, `kill`), the desktop host hides the window, sends
 * the page "tolvar://flush" and closes the view once the page answers "tolvar://flushed". It waits as
 * long as the page shows progress ("tolvar://flush-progress", sent as writes complete), so a page
 * answers only once what it holds is stored: the workspace's writes have committed and the notes changed
 * within the last minute are in their history. Keys still on their way when the window went can reach
 * the page after it answered: it then sends "tolvar://edited-after-flush", and the host asks again.
 * The databases stay open: such a late edit is written like any other.
 */
import { workspaceDoc, workspacePersistence, writeRecordsPreview } from "../store";
import { captureChangedNotes } from "../history";
import { writeMirrorBeforeQuit } from "../mirror";

export const flushEvent = "tolvar://flush";
export const flushedEvent = "tolvar://flushed";
export const flushProgressEvent = "tolvar://flush-progress";
export const editedAfterFlushEvent = "tolvar://edited-after-flush";

export interface QuitSteps {
  flushWorkspace(): Promise<void>;
  captureHistory(): Promise<void>;
  /** writes the app's last edits to the Markdown folder (once: what it changes is stored by the next round) */
  writeMirror?(): Promise<void>;
  /** Calls back on every edit of the workspace; answers the unsubscribe. */
  onEdit(listener: () => void): () => void;
  /** Calls back whenever a write of the workspace settles; answers the unsubscribe. */
  onWriteSettled(listener: () => void): () => void;
}

const pageSteps: QuitSteps = {
  flushWorkspace: () => {
    writeRecordsPreview(); // the next start's sidebar shows the notes as they are now
    return workspacePersistence.flush();
  },
  captureHistory: captureChangedNotes,
  writeMirror: writeMirrorBeforeQuit,
  onEdit(listener) {
    // The persistence's own loading and merging are no edit.
    const handler = (_update: Uint8Array, origin: unknown) => {
      if (origin !== workspacePersistence) listener();
    };
    workspaceDoc.on("update", handler);
    return () => workspaceDoc.off("update", handler);
  },
  onWriteSettled(listener) {
    workspacePersistence.on("settled", listener);
    return () => workspacePersistence.off("settled", listener);
  },
};

/**
 * Rounds of storing. Updates keep coming (sync) on a page that stays connected, so after this many the
 * answer is given anyway: what arrived is written all the same, and what came from sync is on the server.
 */
export const maxStoreRounds = 5;

/**
 * Stores everything, and again while edits arrive during a round; the workspace does not wait for the
 * history (its own database), and a failing step stops only itself. Never rejects.
 */
export async function storeBeforeQuit(steps: QuitSteps = pageSteps): Promise<void> {
  for (let round = 0; round < maxStoreRounds; round++) {
    let edited = false;
    const off = steps.onEdit(() => (edited = true));
    try {
      await Promise.allSettled([steps.flushWorkspace(), steps.captureHistory(), round === 0 ? steps.writeMirror?.() : undefined]);
    } finally {
      off();
    }
    if (!edited) return;
  }
}

/** At most one progress report in this many ms: the host only needs to know the page is getting on. */
const progressEveryMs = 250;

/** How often a late edit asks the host to wait again; bounded so a busy sync cannot hold the quit. */
export const maxLateEditReports = 5;

/**
 * Answers the host's flush requests: each is answered once what was held when it came, and whatever
 * arrived while storing, is stored. Returns the handler for one request.
 */
export function quitResponder(
  send: (event: string) => void,
  steps: QuitSteps = pageSteps,
  // The monotonic clock: a wall clock set back would hold every report back until it caught up again.
  now = () => performance.now(),
): () => void {
  let storing: Promise<void> | null = null;
  let answered = false;
  let lateReports = 0;
  let lastProgress = -Infinity;
  const progress = () => {
    const t = now();
    if (t - lastProgress < progressEveryMs) return;
    lastProgress = t;
    send(flushProgressEvent);
  };
  let wired = false;
  const wire = () => {
    if (wired) return;
    wired = true;
    steps.onWriteSettled(progress);
    steps.onEdit(() => {
      if (!answered || storing || lateReports >= maxLateEditReports) return;
      answered = false;
      lateReports++;
      send(editedAfterFlushEvent);
    });
  };
  return () => {
    wire();
    progress();
    if (storing) return;
    storing = storeBeforeQuit(steps)
      .catch(() => {})
      .then(() => {
        storing = null;
        answered = true;
        send(flushedEvent);
      });
  };
}

/** Desktop only: answers the host's flush requests. */
export function answerQuitRequests(): void {
  void import("../bridge/event")
    .then(({ listen, emit }) => {
      const send = (event: string) => void emit(event).catch(() => {});
      return listen(flushEvent, quitResponder(send));
    })
    .catch(() => {
      // no listener: the host closes the window without waiting, as it would for a page still loading
    });
}
