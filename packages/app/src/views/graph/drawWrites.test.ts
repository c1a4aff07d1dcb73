import { describe, expect, test } from "vitest";
import { drawnCoordinate, lineWrite, linesChanged, nodeWrite, pathData, type DrawnLine, type DrawnNode } from "./drawWrites";

const box = { x0: 0, y0: 0, x1: 100, y1: 100 };
const still = 0.5;

describe("what a drawn frame writes of a large graph", () => {
  test.each<[string, DrawnNode, number, number, typeof box | null, string]>([
    ["never written, in view", {}, 50, 50, box, "place"],
    ["never written, out of view", {}, 150, 50, box, "hide"],
    ["drawn there, moved less than shows", { drawnX: 50, drawnY: 50, hidden: false }, 50.4, 49.6, box, "keep"],
    ["drawn there, moved by a visible amount", { drawnX: 50, drawnY: 50, hidden: false }, 50, 50.5, box, "place"],
    ["left out, and still out of view", { drawnX: 50, drawnY: 50, hidden: true }, 150, 50, box, "keep"],
    ["left out, brought back into view without moving", { drawnX: 50, drawnY: 50, hidden: true }, 50, 50, box, "place"],
    ["drawn, moved out of view", { drawnX: 90, drawnY: 50, hidden: false }, 101, 50, box, "hide"],
    ["a small graph, far from the origin", { drawnX: 5000, drawnY: 5000, hidden: false }, 5000, 5001, null, "place"],
    ["a small graph, still", { drawnX: 5000, drawnY: 5000, hidden: false }, 5000.1, 5000, null, "keep"],
  ])("a node %s: %s", (_, drawn, x, y, b, write) => {
    expect(nodeWrite(drawn, x, y, b, still)).toBe(write);
  });

  test.each<[string, DrawnLine, [number, number, number, number], string]>([
    ["never written, crossing the view with both ends outside", {}, [-50, 50, 150, 50], "place"],
    ["never written, beside the view", {}, [150, -20, 180, 120], "hide"],
    ["drawn, one end moved by a visible amount", { drawn: [10, 10, 90, 90], hidden: false }, [10, 10, 90.6, 90], "place"],
    ["drawn, both ends moved less than shows", { drawn: [10, 10, 90, 90], hidden: false }, [10.3, 9.8, 90.2, 90.4], "keep"],
    ["left out, the view brought back to it", { drawn: [10, 10, 90, 90], hidden: true }, [10, 10, 90, 90], "place"],
    ["left out, still beside the view", { drawn: [150, 10, 190, 90], hidden: true }, [150, 10, 190, 90], "keep"],
  ])("a line %s: %s", (_, drawn, [x1, y1, x2, y2], write) => {
    expect(lineWrite(drawn, x1, y1, x2, y2, box, still)).toBe(write);
  });

  test("written coordinates keep a hundredth of a unit", () => {
    expect(drawnCoordinate(12.3456789)).toBe(12.35);
    expect(drawnCoordinate(-0.004)).toBe(-0);
    expect(String(drawnCoordinate(-1234.5678901))).toBe("-1234.57");
  });
});

describe("a large graph's lines drawn as one path", () => {
  type Line = DrawnLine & { name: string };
  const made = () => {
    const lines: Line[] = ["in", "across", "beside", "none"].map((name) => ({ name }));
    // In view; crossing the view with both ends outside; beside the view; no ends yet.
    const coords = Float64Array.from([10, 10, 90, 90, -50, 50, 150, 50, 150, -20, 180, 120, NaN, 0, 0, 0]);
    return { lines, coords };
  };
  const segments = (d: string) => d.match(/M[^M]+/g) ?? [];

  test("written when first drawn, with the lines in view only; not again while nothing moves visibly", () => {
    const { lines, coords } = made();
    expect(linesChanged(lines, coords, box, still, false)).toBe(true);
    expect(lines.map((l) => l.hidden)).toEqual([false, false, true, true]);
    expect(segments(pathData(lines, coords, () => true))).toEqual(["M10 10L90 90", "M-50 50L150 50"]);
    expect(linesChanged(lines, coords, box, still, false)).toBe(false);
    coords[2] = 90.4; // less than shows
    coords[8] = 160; // out of view, moving out of view
    expect(linesChanged(lines, coords, box, still, false)).toBe(false);
    expect(linesChanged(lines, coords, box, still, true)).toBe(true); // asked for: a new hovered note, a new path
  });

  test("a visible move writes the path again, with every shown line taken as drawn where it is now", () => {
    const { lines, coords } = made();
    linesChanged(lines, coords, box, still, false);
    coords[1] = 10.3; // less than shows, on a line that does not move visibly
    coords[6] = 151; // the crossing line's far end moves visibly
    expect(linesChanged(lines, coords, box, still, false)).toBe(true);
    expect(lines[0].drawn).toEqual([10, 10.3, 90, 90]);
    expect(lines[1].drawn).toEqual([-50, 50, 151, 50]);
    expect(linesChanged(lines, coords, box, still, false)).toBe(false);
  });

  test("a line leaving the view or losing its ends is taken out; one coming into view is put in", () => {
    const { lines, coords } = made();
    linesChanged(lines, coords, box, still, false);
    coords.set([200, 200, 300, 300], 0); // out of view
    coords.set([20, 30, 40, 50], 8); // into view
    expect(linesChanged(lines, coords, box, still, false)).toBe(true);
    expect(segments(pathData(lines, coords, () => true))).toEqual(["M-50 50L150 50", "M20 30L40 50"]);
    coords[4] = NaN;
    expect(linesChanged(lines, coords, box, still, false)).toBe(true);
    expect(segments(pathData(lines, coords, () => true))).toEqual(["M20 30L40 50"]);
  });

  test("the shown lines are split between paths by what picks them", () => {
    const { lines, coords } = made();
    linesChanged(lines, coords, box, still, false);
    expect(pathData(lines, coords, (l) => l.name === "across")).toBe("M-50 50L150 50");
    expect(pathData(lines, coords, (l) => l.name === "beside")).toBe("");
  });
});
