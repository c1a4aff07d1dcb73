import { describe, expect, it } from "vitest";
import { runInSlices, type SlicePace } from "./slices";

describe("work cut into slices by time", () => {
  it.each([
    // name, ms each item takes, ms each slice's commit takes, the slices expected (items in each)
    ["quick items: the first alone, then doubling up to the budget", Array(12).fill(1), 0, [1, 1, 2, 4, 4]],
    ["items of most of the budget: one a slice", Array(4).fill(4), 0, [1, 1, 1, 1]],
    ["a commit that costs most of the budget is counted: one item a slice", Array(5).fill(1), 4, [1, 1, 1, 1, 1]],
    ["a machine that slows down halfway: the slices follow", [1, 1, 1, 1, 1, 1, 1, 6, 6, 6], 0, [1, 1, 2, 4, 1, 1]],
    ["an item longer than the budget still makes progress", [30, 30], 0, [1, 1]],
  ])("%s", async (_, costs, commit, expected) => {
    let clock = 0;
    const slices: number[] = [];
    let pauses = 0;
    await runInSlices(
      costs.length,
      (from, deadline) => {
        let i = from;
        do clock += costs[i++];
        while (i < costs.length && clock < deadline);
        clock += commit;
        slices.push(i - from);
        return i;
      },
      { budgetMs: 5, now: () => clock, pause: async () => void pauses++ },
    );
    expect(slices).toEqual(expected);
    expect(pauses).toBe(expected.length - 1);
  });

  it("observers costing as much as the items: no task past twice the budget, and a second run keeps the pace", async () => {
    // Each slice's commit costs a unit per item it took (a transaction's observers reading each new note).
    let clock = 0;
    const tasks: number[][] = [[], []];
    const pace: SlicePace = { forItems: 0 };
    for (const run of [0, 1]) {
      await runInSlices(
        40,
        (from, deadline) => {
          const start = clock;
          let i = from;
          do {
            clock += 1;
            i++;
          } while (i < 40 && clock < deadline);
          clock += i - from;
          tasks[run].push(clock - start);
          return i;
        },
        { budgetMs: 8, now: () => clock, pause: async () => undefined, pace },
      );
    }
    expect(Math.max(...tasks[0], ...tasks[1])).toBeLessThanOrEqual(16);
    expect(tasks[0][0]).toBe(2); // the first run's first slice: one item
    // The second run starts at the pace found: its slices fit the budget from the first one on.
    expect(tasks[1][0]).toBeGreaterThan(2);
    expect(tasks[1].slice(0, -1).every((t) => t <= 8 && t >= 4)).toBe(true);
  });

  it("a slice that does nothing still moves on: no endless loop", async () => {
    const starts: number[] = [];
    await runInSlices(3, (from) => (starts.push(from), from), { pause: async () => undefined });
    expect(starts).toEqual([0, 1, 2]);
  });
});
