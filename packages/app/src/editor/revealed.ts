import type { EditorState } from "@codemirror/state";
import { partitionPoint } from "../util/partitionPoint";

/**
 * Line numbers that show their Markdown source: the lines of the empty selection ranges.
 * A non-empty range reveals nothing, so selected text keeps its preview.
 */
export function revealedLines(state: EditorState): Set<number> {
  const lines = new Set<number>();
  for (const r of state.selection.ranges) if (r.empty) lines.add(state.doc.lineAt(r.head).number);
  return lines;
}

/** True when a revealed line lies between two line numbers, both included. */
export function revealsAny(revealed: Set<number>, fromLine: number, toLine: number): boolean {
  for (const n of revealed) if (n >= fromLine && n <= toLine) return true;
  return false;
}

/**
 * Index of the last range starting at or before `pos` in ranges sorted by start, or -1.
 * Used to test positions against rendered blocks and folds without scanning them all.
 */
export function lastStartingAtOrBefore(ranges: readonly (readonly [number, number])[], pos: number): number {
  return partitionPoint(ranges.length, (i) => ranges[i][0] <= pos) - 1;
}
