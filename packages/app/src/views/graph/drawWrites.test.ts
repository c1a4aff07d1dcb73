import { describe, expect, test } from "vitest";
import { drawnCoordinate, lineWrite, nodeWrite, type DrawnLine, type DrawnNode } from "./drawWrites";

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
