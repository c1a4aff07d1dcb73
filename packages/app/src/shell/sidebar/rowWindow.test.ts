import { describe, expect, test } from "vitest";
import { rowRange, rowsInBox } from "./rowWindow";

describe("drawn range", () => {
  test.each([
    { name: "list top in view", viewTop: 0, height: 300, count: 1000, out: { start: 0, end: 24 } },
    { name: "scrolled into the list", viewTop: 3000, height: 300, count: 1000, out: { start: 104, end: 144 } },
    { name: "list below the view", viewTop: -2000, height: 300, count: 1000, out: { start: 0, end: 0 } },
    { name: "end of a short list", viewTop: 0, height: 300, count: 5, out: { start: 0, end: 5 } },
    { name: "past the end", viewTop: 50_000, height: 300, count: 1000, out: { start: 1000, end: 1000 } },
  ])("$name", ({ viewTop, height, count, out }) => {
    expect(rowRange(viewTop, height, 25, count)).toEqual(out);
  });
});

describe("rows under a rectangle, drawn or not", () => {
  const rows = { keys: Array.from({ length: 100 }, (_, i) => `n:${i}`), left: 6, top: 40, width: 200, rowHeight: 20 };
  test.each([
    { name: "inside one row", box: { left: 10, top: 45, width: 5, height: 5 }, out: ["n:0"] },
    { name: "touching edges do not count", box: { left: 10, top: 60, width: 5, height: 20 }, out: ["n:1"] },
    { name: "far down the list", box: { left: 0, top: 1990, width: 10, height: 30 }, out: ["n:97", "n:98"] },
    { name: "beside the rows", box: { left: 0, top: 40, width: 6, height: 400 }, out: [] },
    { name: "above the list", box: { left: 10, top: 0, width: 5, height: 40 }, out: [] },
  ])("$name", ({ box, out }) => {
    expect(rowsInBox(rows, box)).toEqual(out);
  });
});
