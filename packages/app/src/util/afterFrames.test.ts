import { describe, expect, test } from "vitest";
import { afterFrames, type FrameClock } from "./afterFrames";

/** A clock run by hand: frames and timers run only when the test says so. */
function manualClock(withFrames: boolean) {
  let now = 0;
  const timers: { at: number; run: () => void }[] = [];
  let frames: (() => void)[] = [];
  const clock: FrameClock = {
    setTimeout: (run, ms) => timers.push({ at: now + ms, run }),
    ...(withFrames ? { requestAnimationFrame: (run: () => void) => frames.push(run) } : {}),
  };
  return {
    clock,
    /** Runs one frame's callbacks (those asked for before it). */
    frame() {
      const due = frames;
      frames = [];
      due.forEach((run) => run());
    },
    /** Moves the time on by `ms`, running the timers that come due, in order. */
    advance(ms: number) {
      now += ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        const next = timers[0];
        if (!next || next.at > now) return;
        timers.shift();
        next.run();
      }
    },
  };
}

async function settled(p: Promise<void>): Promise<boolean> {
  let done = false;
  void p.then(() => (done = true));
  for (let i = 0; i < 5; i++) await Promise.resolve();
  return done;
}

describe("afterFrames", () => {
  // [case, frames asked for, frames run, ms passed, with frames, resolved?]
  const cases: [string, number, number, number, boolean, boolean][] = [
    ["no frame yet", 2, 0, 0, true, false],
    ["one frame of two", 2, 1, 0, true, false],
    ["two frames, the task after them not yet run", 2, 2, -1, true, false],
    ["two frames and the task after them", 2, 2, 0, true, true],
    ["one frame asked for and run", 1, 1, 0, true, true],
    ["no frame within the bound", 2, 0, 1000, true, true],
    ["no frame, short of the bound", 2, 0, 999, true, false],
    ["a page without frames: the next task", 2, 0, 0, false, true],
  ];
  test.each(cases)("%s", async (_name, asked, run, ms, withFrames, resolved) => {
    const m = manualClock(withFrames);
    const p = afterFrames(asked, 1000, m.clock);
    for (let i = 0; i < run; i++) m.frame();
    if (ms >= 0) m.advance(ms);
    expect(await settled(p)).toBe(resolved);
  });

  test("a frame after the bound has resolved it asks for no more frames", async () => {
    const m = manualClock(true);
    const asked: number[] = [];
    const raf = m.clock.requestAnimationFrame!;
    m.clock.requestAnimationFrame = (run) => asked.push(0) && raf(run);
    const p = afterFrames(3, 1000, m.clock);
    m.advance(1000);
    expect(await settled(p)).toBe(true);
    m.frame();
    expect(asked).toHaveLength(1);
  });
});
