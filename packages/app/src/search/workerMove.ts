import type { FromWordIndex, ToWordIndex } from "./searchProtocol";

// A worker's engine collects old garbage only once its heap has grown enough, which a worker at rest never does:
// what a first build's merge left in the main worker (the messages read, the columns outgrown, the partly used
// blocks between the index's cells) stayed resident, MBs at a thousand notes. Moved to a fresh worker, the index
// is all that worker's heap holds; the old worker's heap goes back whole when it is stopped.

export const workerMoveTiming = {
  /**
   * How long the move may take before the old worker is kept instead; questions asked meanwhile wait for it,
   * so it is bounded well below what a user would wait.
   */
  boundMs: 15_000,
};

/**
 * Moves the index of worker `from` into a worker `newWorker` starts, through a port between the two (the page
 * never decodes the index). `from` sends a copy and keeps working, so nothing is lost when the move fails. `done`
 * gets the new worker once it holds the index and `from` has said, after everything it posted before, that it
 * sent it (`fromDone`): stopping `from` then drops none of its answers. Otherwise (the new worker could not
 * start, failed, or the move took too long, or `giveUp`) `done` gets null and the new worker is stopped.
 * Nothing else may be posted to either worker until `done` is called.
 */
export class WordIndexMove {
  private to: Worker | null = null;
  private over = false;
  private toHolds = false;
  private fromSent = false;
  private readonly timer: ReturnType<typeof setTimeout>;

  constructor(
    from: Worker,
    newWorker: () => Worker,
    private readonly done: (to: Worker | null) => void,
  ) {
    this.timer = setTimeout(() => this.finish(false), workerMoveTiming.boundMs);
    let to: Worker;
    try {
      to = newWorker();
    } catch {
      setTimeout(() => this.finish(false), 0);
      return;
    }
    this.to = to;
    to.onerror = to.onmessageerror = () => this.finish(false);
    to.onmessage = ({ data }: MessageEvent<FromWordIndex>) => {
      if (data.type !== "movedIn") return;
      this.toHolds = true;
      if (this.fromSent) this.finish(true);
    };
    const { port1, port2 } = new MessageChannel();
    to.postMessage({ type: "moveIn", port: port2 } satisfies ToWordIndex, [port2]);
    from.postMessage({ type: "moveOut", port: port1 } satisfies ToWordIndex, [port1]);
  }

  /** `from` said it sent its index ("movedOut"). */
  fromDone(): void {
    this.fromSent = true;
    if (this.toHolds) this.finish(true);
  }

  giveUp(): void {
    this.finish(false);
  }

  private finish(moved: boolean): void {
    if (this.over) return;
    this.over = true;
    clearTimeout(this.timer);
    const { to } = this;
    if (to) {
      to.onmessage = to.onerror = to.onmessageerror = null;
      if (!moved) to.terminate();
    }
    this.done(moved ? to : null);
  }
}
