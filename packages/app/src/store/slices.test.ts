import { describe, expect, it } from "vitest";
import { runInSlices } from "./slices";

describe("work cut into slices by time", () => {
  it.each([
    // name, ms each item takes, items, the slices expected (items in each)
    ["quick items: many in a slice", [1, 1, 1, 1, 1, 1, 1, 1, 1, 1], [5, 5]],
    ["slow items: fewer in a slice", [4, 4, 4, 4, 4, 4], [2, 2, 2]],
    ["a machine that slows down halfway: the slices follow", [1, 1, 1, 1, 1, 6, 6, 6], [5, 1, 1, 1]],
    ["an item longer than the budget still makes progress", [30, 30], [1, 1]],
  ])("%s", async (_, costs, expected) => {
    let clock = 0;
    const slices: number[] = [];
    let pauses = 0;
    await runInSlices(
      costs.length,
      (from, deadline) => {
        let i = from;
        do clock += costs[i++];
        while (i < costs.length && clock < deadline);
        slices.push(i - from);
        return i;
      },
      { budgetMs: 5, now: () => clock, pause: async () => void pauses++ },
    );
    expect(slices).toEqual(expected);
    expect(pauses).toBe(expected.length - 1);
  });

  it("a slice that does nothing still moves on: no endless loop", async () => {
    const starts: number[] = [];
    await runInSlices(3, (from) => (starts.push(from), from), { pause: async () => undefined });
    expect(starts).toEqual([0, 1, 2]);
  });
});
