import { describe, expect, it } from "vitest";
import { BackgroundCatchUp } from "./catchUp";

/** Work of `items` units of `unitMs` each on a clock that only the work moves; turns run when told. */
function setUp(items: number, unitMs = 1) {
  let clock = 0;
  let left = items;
  const turns: Array<() => void> = [];
  const perCall: number[] = [];
  const catchUp = new BackgroundCatchUp(
    (deadline) => {
      let done = 0;
      while (left > 0) {
        left--;
        done++;
        clock += unitMs;
        if (clock >= deadline) break;
      }
      perCall.push(done);
      return left === 0;
    },
    { sliceMs: 3, now: () => clock, schedule: (turn) => void turns.push(turn) },
  );
  const runTurns = () => {
    let ran = 0;
    while (turns.length > 0) {
      turns.shift()!();
      ran++;
    }
    return ran;
  };
  return { catchUp, turns, perCall, runTurns, add: (n: number) => void (left += n), left: () => left };
}

describe("background catch-up", () => {
  it.each([
    // name, items waiting, on-the-spot budget, answered on the spot, items done by each call
    ["little waiting work is done on the spot", 2, 2, true, [2]],
    ["more than the budget: refused, the rest in turns of the slice's size", 10, 2, false, [2, 3, 3, 2]],
    ["no budget still does one item", 4, 0, false, [1, 3]],
    ["an unbounded question does everything at once", 50, Infinity, true, [50]],
  ])("%s", (_, items, budget, answered, calls) => {
    const t = setUp(items);
    let told = 0;
    t.catchUp.subscribe(() => told++);
    expect(t.catchUp.tryNow(budget)).toBe(answered);
    t.runTurns();
    expect(t.perCall).toEqual(calls);
    expect(t.left()).toBe(0);
    // Told once the work caught up, only when an answer was refused.
    expect(told).toBe(answered ? 0 : 1);
  });

  it("requests while turns are pending schedule one chain, and nobody is told when nobody waited", () => {
    const t = setUp(9);
    let told = 0;
    t.catchUp.subscribe(() => told++);
    t.catchUp.request();
    t.catchUp.request();
    expect(t.turns.length).toBe(1);
    t.add(3);
    t.catchUp.request();
    expect(t.runTurns()).toBe(4);
    expect(t.perCall).toEqual([3, 3, 3, 3]);
    expect(told).toBe(0);
    // Once done, a new request starts a new chain.
    t.add(1);
    t.catchUp.request();
    expect(t.runTurns()).toBe(1);
    expect(t.left()).toBe(0);
  });

  it("a view refused twice is told once; unsubscribed it is told nothing", () => {
    const t = setUp(20);
    let told = 0;
    const stop = t.catchUp.subscribe(() => told++);
    expect(t.catchUp.tryNow(1)).toBe(false);
    expect(t.catchUp.tryNow(1)).toBe(false);
    t.runTurns();
    expect(told).toBe(1);
    stop();
    t.add(20);
    expect(t.catchUp.tryNow(1)).toBe(false);
    t.runTurns();
    expect(told).toBe(1);
    expect(t.catchUp.tryNow(1)).toBe(true);
  });
});
