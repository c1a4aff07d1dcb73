import { describe, expect, test } from "vitest";
import { minTableScale, nextTableScale } from "./tableFit";

describe("the type scale of a table too wide for the page", () => {
  test.each([
    ["a table that fits keeps its scale", 500, 606, 1, 1],
    ["a table a third too wide shrinks under the exact ratio", 808, 606, 1, 0.73],
    ["the scale goes on from the one already taken", 650, 606, 0.8, 0.73],
    ["never below the smallest scale", 3000, 606, 1, minTableScale],
  ])("%s", (_what, width, available, scale, expected) => {
    expect(nextTableScale(width, available, scale)).toBe(expected);
  });
});
