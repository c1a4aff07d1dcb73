import * as Y from "yjs";
import { defaultSliceBound, sliceUpdate, type SliceBound, type UpdatePiece } from "./updateSlices";

/**
 * Applies stored updates to a document a bounded piece at a time, handing the page its turn between
 * pieces: a large workspace applied in one go held the page for seconds (input, painting, every timer).
 * Small updates that follow one another (keystrokes stored since the last merge) share a transaction,
 * within the same bound.
 *
 * The document passes through partial states meanwhile. Every transaction here carries `origin`, so that
 * the document's observers can tell the pieces of a load from edits; whoever must not act on a partly
 * loaded workspace waits for the load to end (the persistence's "synced").
 */

export interface SlicedApplyOptions {
  /** The origin of every transaction made here. */
  origin: unknown;
  bound?: SliceBound;
  /** Hands over to the page between pieces. */
  pause?: () => Promise<void>;
  /** Asked between pieces: true stops applying (the document is going away). */
  stopped?: () => boolean;
}

/**
 * Lets every waiting task run: input, painting, and timers. A zero timer alone is slowed to 4 ms once
 * timers follow one another; a message alone may be run before timers that are due. A message, then a
 * zero timer set from it (not nested in a timer, so not slowed), gives both their turn.
 */
export function handOver(): Promise<void> {
  if (typeof MessageChannel === "undefined") return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      setTimeout(resolve, 0);
    };
    channel.port2.postMessage(null);
  });
}

/** Answers whether every update was applied (false: stopped first). */
export async function applyInSlices(doc: Y.Doc, updates: readonly Uint8Array[], options: SlicedApplyOptions): Promise<boolean> {
  const bound = options.bound ?? defaultSliceBound;
  const pause = options.pause ?? handOver;
  const stopped = options.stopped ?? (() => false);
  let group: Uint8Array[] = [];
  let items = 0;
  let bytes = 0;
  const apply = (parts: Uint8Array[]) => Y.transact(doc, () => parts.forEach((u) => Y.applyUpdate(doc, u)), options.origin, false);
  const flush = async (): Promise<boolean> => {
    if (group.length > 0) {
      apply(group);
      group = [];
      items = 0;
      bytes = 0;
      await pause();
    }
    return !stopped();
  };
  for (const [index, update] of updates.entries()) {
    let pieces: Generator<UpdatePiece | null>;
    try {
      pieces = sliceUpdate(update, bound);
      for (;;) {
        const step = pieces.next();
        if (step.done) break;
        const piece = step.value;
        if (piece === null) {
          if (!(await flush())) return false;
          await pause();
          if (stopped()) return false;
          continue;
        }
        const full = items + piece.items > bound.items || bytes + piece.update.byteLength > bound.bytes;
        if (items > 0 && full && !(await flush())) return false;
        group.push(piece.update);
        items += piece.items;
        bytes += piece.update.byteLength;
      }
    } catch {
      // Not read as expected: applied whole, as it always was, after what came before it. What of it was
      // applied already is known to the document and taken once.
      if (!(await flush())) return false;
      apply([updates[index]]);
      await pause();
      if (stopped()) return false;
    }
  }
  return flush();
}
