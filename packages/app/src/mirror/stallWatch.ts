/** A moment on the monotonic clock, with the wall-clock time it was, to tell the user. */
export interface Moment {
  at: number;
  wall: number;
}

/**
 * Watches that changes reach a completed pass in time, with a timer of its own apart from the pass timer:
 * whatever keeps the passes from completing (a timer that never fires, a load that never ends, a pass that
 * keeps failing or never ends), `onStall` hears of it once the oldest waiting change has waited `limitMs`.
 */
export class StallWatch {
  private since: Moment | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly clock: () => number,
    private readonly limitMs: number,
    private readonly onStall: (since: Moment) => void,
  ) {}

  /** A change waits for a pass (nothing moves when an older one waits already). */
  waiting(since: Moment): void {
    if (this.since !== null) return;
    this.since = since;
    this.arm();
  }

  /** A pass completed: what waits now is what was asked for after it started, if anything. */
  completed(stillWaiting: Moment | null): void {
    this.since = stillWaiting;
    this.arm();
  }

  private arm(): void {
    if (this.timer !== null || this.since === null) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      const since = this.since;
      if (since === null) return;
      // Armed for an older change that has been served since: wait for the one waiting now.
      if (this.clock() < since.at + this.limitMs) return this.arm();
      this.onStall(since);
    }, Math.max(0, this.since.at + this.limitMs - this.clock()));
  }
}
