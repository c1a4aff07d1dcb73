/**
 * One timer for a deadline that requests keep moving, the last request deciding. A request that moves the
 * deadline later leaves the armed timer alone, which arms itself again for the rest when it fires; only a
 * deadline moved earlier clears it. A folder watch reports every file of a 100,000-file batch as events of
 * its own, each one a request: clearing and setting the engine's timer for each of them took more of the
 * page's main thread than anything else while they came, and the page's calls waited behind it.
 */
export interface PassTimer {
  /** Runs the work at `at` (on `clock`) instead of when asked before. */
  set(at: number): void;
}

/**
 * `clock` must be monotonic (the page's performance clock): a deadline on the wall clock moves with every
 * step of the system time, an hour later or never.
 */
export function createPassTimer(run: () => void, clock: () => number): PassTimer {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let firesAt = 0;
  let due = 0;
  // What is left once it fires is measured against the clock as it is then: a timer that fired late has
  // less, or nothing, left to wait. Measured from the time it was armed for instead, each late firing
  // would add its lateness again, and steady requests would keep the work from ever running.
  const fire = () => {
    const now = clock();
    if (due > now) {
      firesAt = due;
      timer = setTimeout(fire, due - now);
      return;
    }
    timer = null;
    run();
  };
  return {
    set(at) {
      due = at;
      if (timer !== null && firesAt <= at) return;
      if (timer !== null) clearTimeout(timer);
      firesAt = at;
      timer = setTimeout(fire, Math.max(0, at - clock()));
    },
  };
}
