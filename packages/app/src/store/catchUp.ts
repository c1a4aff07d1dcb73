/**
 * Work that follows the workspace's changes (an index re-reading the notes that changed) done in the
 * background, a few milliseconds per timer turn, instead of inside the redraw that asks for its answer.
 * An import's slice adds dozens of notes: re-reading them all in the redraw that follows it put the slice
 * and that redraw back to back, and the page's timers and input waited for both. A view asks with a small
 * budget on the spot; when the work is not done by then it keeps what it showed, and `subscribe` tells it
 * when to ask again.
 */

export interface CatchUpOptions {
  /** What one background turn may cost (ms). */
  sliceMs?: number;
  now?: () => number;
  /** Runs `turn` later, on a timer: the page's input and painting get their turn before it. */
  schedule?: (turn: () => void) => void;
}

export class BackgroundCatchUp {
  private readonly now: () => number;
  private readonly schedule: (turn: () => void) => void;
  private readonly sliceMs: number;
  private pumping = false;
  private waiting = false;
  private readonly listeners = new Set<() => void>();

  /**
   * `work(deadline)` does waiting work until done or `deadline` (on `now`'s clock), at least one item each
   * call, and answers whether nothing waits any more.
   */
  constructor(private readonly work: (deadline: number) => boolean, options: CatchUpOptions = {}) {
    this.now = options.now ?? (() => performance.now());
    this.schedule = options.schedule ?? ((turn) => setTimeout(turn, 0));
    this.sliceMs = options.sliceMs ?? 6;
  }

  /** New work waits: it is done in background turns. */
  request(): void {
    if (this.pumping) return;
    this.pumping = true;
    this.schedule(() => this.turn());
  }

  /**
   * Does the waiting work within `budgetMs` on the spot (Infinity: all of it); answers whether it is all
   * done. When not, the rest goes on in the background and the listeners are called once it is.
   */
  tryNow(budgetMs: number): boolean {
    if (this.work(this.now() + budgetMs)) return true;
    this.waiting = true;
    this.request();
    return false;
  }

  /** Calls `listener` each time the work caught up after an answer was refused; answers the unsubscribe. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private turn(): void {
    if (!this.work(this.now() + this.sliceMs)) {
      this.schedule(() => this.turn());
      return;
    }
    this.pumping = false;
    if (!this.waiting) return;
    this.waiting = false;
    for (const listener of [...this.listeners]) listener();
  }
}
