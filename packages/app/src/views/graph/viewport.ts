import type { Transform } from "./graphMath";

/** A rectangle of the layout plane. */
export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/**
 * The part of the layout plane the drawing shows under a transform, widened by `margin` plane units on each
 * side (so a node whose circle or label reaches into view counts as in view).
 */
export function visibleBox(t: Transform, width: number, height: number, margin: number): Box {
  return {
    x0: -t.x / t.k - margin,
    y0: -t.y / t.k - margin,
    x1: (width - t.x) / t.k + margin,
    y1: (height - t.y) / t.k + margin,
  };
}

export function pointInBox(b: Box, x: number, y: number): boolean {
  return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
}

/** Whether any part of the segment from (ax, ay) to (bx, by) lies in the box, even with both ends outside. */
export function segmentInBox(b: Box, ax: number, ay: number, bx: number, by: number): boolean {
  // Clips the segment's parameter range [t0, t1] against each side in turn (Liang–Barsky). Called for every
  // line of a large graph on each drawn frame, so it allocates nothing.
  const dx = bx - ax;
  const dy = by - ay;
  const range = { t0: 0, t1: 1 };
  return (
    clipSide(range, -dx, ax - b.x0) &&
    clipSide(range, dx, b.x1 - ax) &&
    clipSide(range, -dy, ay - b.y0) &&
    clipSide(range, dy, b.y1 - ay)
  );
}

function clipSide(range: { t0: number; t1: number }, p: number, q: number): boolean {
  if (p === 0) return q >= 0;
  const r = q / p;
  if (p < 0) {
    if (r > range.t1) return false;
    if (r > range.t0) range.t0 = r;
  } else {
    if (r < range.t0) return false;
    if (r < range.t1) range.t1 = r;
  }
  return true;
}
