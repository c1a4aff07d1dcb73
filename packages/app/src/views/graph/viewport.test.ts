import { describe, expect, test } from "vitest";
import { pointInBox, segmentInBox, visibleBox } from "./viewport";

describe("what a large graph draws of the plane", () => {
  test("the box in view follows the pan and zoom, widened by the margin", () => {
    // Drawing 800 × 600 at scale 2, the plane's origin drawn at (100, 50).
    expect(visibleBox({ x: 100, y: 50, k: 2 }, 800, 600, 10)).toEqual({ x0: -60, y0: -35, x1: 360, y1: 285 });
    // Zoomed out to half size and panned: the box is twice the drawing, shifted back by the pan.
    expect(visibleBox({ x: -200, y: 100, k: 0.5 }, 800, 600, 0)).toEqual({ x0: 400, y0: -200, x1: 2000, y1: 1000 });
  });

  const box = { x0: 0, y0: 0, x1: 100, y1: 100 };
  test.each([
    ["an end inside", [50, 50, 500, 500], true],
    ["both ends inside", [10, 10, 90, 90], true],
    ["crossing from left to right, both ends outside", [-50, 50, 150, 50], true],
    ["crossing diagonally, both ends outside", [-10, 50, 50, -10], true],
    ["crossing top to bottom, both ends outside", [30, -200, 70, 300], true],
    ["touching a corner", [-10, 10, 10, -10], true],
    ["passing beside a corner", [-10, 5, 5, -10], false],
    ["wholly to one side", [150, -20, 180, 120], false],
    ["below, parallel to the box", [-50, 150, 150, 150], false],
    ["pointing at the box but stopping short", [-100, 50, -5, 50], false],
    ["a point inside", [40, 40, 40, 40], true],
    ["a point outside", [140, 40, 140, 40], false],
  ] as const)("a line %s: drawn %s", (_, [ax, ay, bx, by], drawn) => {
    expect(segmentInBox(box, ax, ay, bx, by)).toBe(drawn);
    expect(segmentInBox(box, bx, by, ax, ay)).toBe(drawn);
  });

  test.each([
    [50, 50, true],
    [0, 100, true],
    [-0.5, 50, false],
    [50, 100.5, false],
  ])("a node at (%s, %s): drawn %s", (x, y, drawn) => {
    expect(pointInBox(box, x, y)).toBe(drawn);
  });
});
