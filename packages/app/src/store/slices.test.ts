import { describe, expect, it } from "vitest";
import { runInSlices } from "./slices";

describe("work cut into slices by time", () => {
  it.each([
    // name, ms each item takes, ms each slice's commit takes, the slices expected (items in each)
    ["quick items: the first alone, then more a slice up to the budget", Array(12).fill(1), 0, [1, 3, 5, 3]],
    ["items of most of the budget: one a slice", Array(4).fill(4), 0, [1, 1, 1, 1]],
    ["a commit that costs most of the budget is counted: one item a slice", Array(5).fill(1), 4, [1, 1, 1, 1, 1]],
    ["a machine that slows down halfway: the slices follow", [1, 1, 1, 1, 1, 1, 1, 6, 6, 6], 0, [1, 3, 4, 1, 1]],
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

  it("a slice that does nothing still moves on: no endless loop", async () => {
    const starts: number[] = [];
    await runInSlices(3, (from) => (starts.push(from), from), { pause: async () => undefined });
    expect(starts).toEqual([0, 1, 2]);
  });
});
