import { afterEach, expect, test, vi } from "vitest";
import { afterWorkspaceDrawn } from "./afterLoadDrawn";
import { MemoryStorage } from "./workspace";
import { freshWorkspace } from "../testing/replicas";

afterEach(() => {
  vi.unstubAllGlobals();
});

async function settled(p: Promise<void>): Promise<boolean> {
  let done = false;
  void p.then(() => (done = true));
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
  return done;
}

// [stored notes loaded, frames painted since, resolved?]
const cases: [boolean, number, boolean][] = [
  [false, 0, false],
  [false, 3, false], // frames before the notes are in do not count
  [true, 0, false],
  [true, 1, false],
  [true, 2, true],
];

test.each(cases)("loaded %s, %i frames after: resolved %s", async (loaded, frames, resolved) => {
  let loadEnds!: () => void;
  freshWorkspace({ database: new MemoryStorage(new Promise<void>((r) => (loadEnds = r))) });
  let waiting: (() => void)[] = [];
  vi.stubGlobal("requestAnimationFrame", (run: () => void) => waiting.push(run));
  const frame = () => {
    const due = waiting;
    waiting = [];
    due.forEach((run) => run());
  };
  const drawn = afterWorkspaceDrawn();
  if (!loaded) for (let i = 0; i < frames; i++) frame();
  if (loaded) {
    loadEnds();
    await settled(Promise.resolve());
    for (let i = 0; i < frames; i++) frame();
  }
  expect(await settled(drawn)).toBe(resolved);
  expect(afterWorkspaceDrawn()).toBe(drawn); // one wait for every caller
});

test("each workspace installed waits for its own load", async () => {
  const first = afterWorkspaceDrawn();
  freshWorkspace({ database: new MemoryStorage(new Promise<void>(() => {})) });
  expect(afterWorkspaceDrawn()).not.toBe(first);
  expect(await settled(afterWorkspaceDrawn())).toBe(false);
});
