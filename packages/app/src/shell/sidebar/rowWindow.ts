import { boxesOverlap, type Box } from "./selection";

/** Rows drawn beyond each edge of the visible part, so a short scroll shows rows already laid out. */
const overscan = 12;
/** The drawn range moves by this many rows at a time, so most scroll events change nothing. */
const step = 8;

export interface RowRange {
  start: number;
  /** One past the last drawn row. */
  end: number;
}

/**
 * The rows to draw for a list of `count` rows of `rowHeight` px whose top sits `viewTop` px above the
 * visible part's top (negative while the list starts below it), the visible part being `viewHeight` px tall.
 */
export function rowRange(viewTop: number, viewHeight: number, rowHeight: number, count: number): RowRange {
  if (count === 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const first = Math.floor(viewTop / rowHeight) - overscan;
  const last = Math.ceil((viewTop + viewHeight) / rowHeight) + overscan;
  const start = Math.min(count, Math.max(0, Math.floor(first / step) * step));
  const end = Math.max(start, Math.min(count, Math.ceil(last / step) * step));
  return { start, end };
}

/** Where a list of equal rows lies, in the scroll area's content coordinates. */
export interface RowsGeometry {
  keys: readonly string[];
  left: number;
  top: number;
  width: number;
  rowHeight: number;
}

/** The keys of the rows whose boxes overlap `box` (strictly), whether they are drawn or not, top to bottom. */
export function rowsInBox(rows: RowsGeometry, box: Box): string[] {
  const { keys, left, top, width, rowHeight } = rows;
  if (keys.length === 0 || rowHeight <= 0) return [];
  const from = Math.max(0, Math.floor((box.top - top) / rowHeight));
  const to = Math.min(keys.length - 1, Math.ceil((box.top + box.height - top) / rowHeight));
  const out: string[] = [];
  for (let i = from; i <= to; i++) {
    if (boxesOverlap(box, { left, top: top + i * rowHeight, width, height: rowHeight })) out.push(keys[i]);
  }
  return out;
}
