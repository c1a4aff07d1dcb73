/**
 * Changes that stream in by the hundred (an import's slices, one every few milliseconds) are redrawn at most
 * once per `intervalMs`, in a timer turn of their own: redrawing the whole window after each slice put a
 * redraw straight after every slice, and the page's input and timers waited for both. A user's own change
 * is not one of these: it is redrawn at once.
 */

/** The origin of a workspace transaction that belongs to such a stream. */
export const bulkChangeOrigin: object = Object.freeze({ bulkChange: true });

export interface BulkRedrawOptions {
  intervalMs?: number;
  now?: () => number;
  /** Runs `turn` after `delayMs`, on a timer. */
  schedule?: (turn: () => void, delayMs: number) => void;
}

/** The redraws of one view: `request` after each bulk change, `redraw` runs later, once for all of them. */
export class BulkRedraw {
  private readonly intervalMs: number;
  private readonly now: () => number;
  private readonly schedule: (turn: () => void, delayMs: number) => void;
  private pending = false;
  private stopped = false;
  private last = -Infinity;

  constructor(private readonly redraw: () => void, options: BulkRedrawOptions = {}) {
    this.intervalMs = options.intervalMs ?? 100;
    this.now = options.now ?? (() => performance.now());
    this.schedule = options.schedule ?? ((turn, delayMs) => void setTimeout(turn, delayMs));
  }

  request(): void {
    if (this.pending || this.stopped) return;
    this.pending = true;
    this.schedule(() => {
      this.pending = false;
      if (this.stopped) return;
      this.last = this.now();
      this.redraw();
    }, Math.max(0, this.last + this.intervalMs - this.now()));
  }

  /** No redraw after this (the view is gone). */
  stop(): void {
    this.stopped = true;
  }
}
