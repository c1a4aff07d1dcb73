import { pointInBox, segmentInBox, type Box } from "./viewport";

/**
 * What the drawing shows of a node: where it was last written and whether it is left out as out of view
 * (undefined: not known, so written either way).
 */
export interface DrawnNode {
  drawnX?: number;
  drawnY?: number;
  hidden?: boolean;
}

/** What the drawing shows of a line: the end points last written and whether it is left out. */
export interface DrawnLine {
  drawn?: number[];
  hidden?: boolean;
}

/** What one drawn frame does to an element: nothing, leave it out, or write its place (showing it again). */
export type Write = "keep" | "hide" | "place";

/**
 * A node's write: out of the box (null: everything counts as in view) it is left out once; in view it is
 * written when it was left out or moved by `still` plane units or more, since less does not show.
 */
export function nodeWrite(node: DrawnNode, x: number, y: number, box: Box | null, still: number): Write {
  if (box !== null && !pointInBox(box, x, y)) return node.hidden === true ? "keep" : "hide";
  if (node.hidden !== false || node.drawnX === undefined || node.drawnY === undefined) return "place";
  return Math.abs(x - node.drawnX) < still && Math.abs(y - node.drawnY) < still ? "keep" : "place";
}

/** A line's write, as a node's: it counts as in view when any part of it crosses the box. */
export function lineWrite(
  line: DrawnLine, x1: number, y1: number, x2: number, y2: number, box: Box | null, still: number,
): Write {
  if (box !== null && !segmentInBox(box, x1, y1, x2, y2)) return line.hidden === true ? "keep" : "hide";
  const d = line.drawn;
  if (line.hidden !== false || !d) return "place";
  const moved =
    Math.abs(x1 - d[0]) >= still || Math.abs(y1 - d[1]) >= still || Math.abs(x2 - d[2]) >= still || Math.abs(y2 - d[3]) >= still;
  return moved ? "place" : "keep";
}

/**
 * A plane coordinate as written into the drawing: a hundredth of a unit is finer than any zoom shows, and
 * the short text costs less to write and to read back than a full double.
 */
export function drawnCoordinate(v: number): number {
  return Math.round(v * 100) / 100;
}
