/** What `afterFrames` needs of the page: its frame and timer calls (a test passes its own). */
export interface FrameClock {
  requestAnimationFrame?: (callback: () => void) => unknown;
  setTimeout: (callback: () => void, ms: number) => unknown;
}

/**
 * Resolves once `frames` animation frames have run and the task after the last one has come, so that
 * what was drawn before the call is on screen; or after `boundMs`, when frames do not come (a hidden
 * window runs none, a page without frames has no such call). Never rejects.
 */
export function afterFrames(frames: number, boundMs: number, clock: FrameClock = globalThis): Promise<void> {
  return new Promise<void>((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      resolve();
    };
    clock.setTimeout(finish, boundMs);
    const raf = clock.requestAnimationFrame;
    if (typeof raf !== "function") {
      clock.setTimeout(finish, 0);
      return;
    }
    let left = frames;
    const frame = () => {
      if (done) return;
      if (--left > 0) raf.call(clock, frame);
      else clock.setTimeout(finish, 0);
    };
    raf.call(clock, frame);
  });
}
