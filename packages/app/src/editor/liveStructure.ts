import type { EditorState, RangeSet, Text, Transaction } from "@codemirror/state";
import type { Decoration, DecorationSet } from "@codemirror/view";
import { frontmatterEnd } from "./frontmatter";
import { findRenderableBlocks, updateBlocks, type RenderableBlock } from "./liveBlocks";
import { pairToggles, type TogglePair } from "./toggles";

/** What depends on the text alone, kept while only the selection moves. */
export interface BlockStructure {
  fmEnd: number;
  blocks: RenderableBlock[];
  toggles: TogglePair[];
  /** Where the last update read the tree again (new positions), or null after a full reading. */
  dirty: [number, number] | null;
}

export interface LivePreviewValue {
  structure: BlockStructure;
  decorations: DecorationSet;
  atomic: RangeSet<Decoration>;
  /** Rendered blocks and folded toggle bodies, [from, to] pairs in document order. */
  readonly covered: readonly (readonly [number, number])[];
  /** The folded toggle bodies alone. */
  readonly folds: readonly (readonly [number, number])[];
}

export function structureOf(state: EditorState): BlockStructure {
  const fmEnd = frontmatterEnd(state.doc);
  return { fmEnd, blocks: findRenderableBlocks(state), toggles: pairToggles(state.doc, fmEnd), dirty: null };
}

/** Toggles are paired again only when the change could have touched a ":::" line, before or after it. */
function togglesMayChange(tr: Transaction): boolean {
  const lineHolds = (doc: Text, from: number, to: number) => doc.sliceString(doc.lineAt(from).from, doc.lineAt(to).to).includes(":::");
  let may = false;
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
    if (may) return;
    may =
      inserted.toString().includes(":") ||
      tr.startState.doc.sliceString(fromA, toA).includes(":") ||
      lineHolds(tr.startState.doc, fromA, toA) ||
      lineHolds(tr.state.doc, fromB, toB);
  });
  return may;
}

export function updateStructure(old: BlockStructure, tr: Transaction): BlockStructure {
  const fmEnd = frontmatterEnd(tr.state.doc);
  // A change to the front matter moves where everything starts: read it all again.
  if (fmEnd !== old.fmEnd || (fmEnd > 0 && tr.changes.touchesRange(0, old.fmEnd + 1))) return structureOf(tr.state);
  const { blocks, dirty } = updateBlocks(old.blocks, tr, fmEnd);
  if (!tr.docChanged) return { fmEnd, blocks, toggles: old.toggles, dirty };
  if (togglesMayChange(tr)) return { fmEnd, blocks, toggles: pairToggles(tr.state.doc, fmEnd), dirty: null };
  const lineShift = tr.state.doc.lines - tr.startState.doc.lines;
  if (lineShift === 0) return { fmEnd, blocks, toggles: old.toggles, dirty };
  return { fmEnd, blocks, toggles: renumberToggles(old.toggles, tr, lineShift), dirty };
}

/**
 * The same pairs after a change that touched none of their lines: each line keeps its place
 * relative to the change. With one changed range, lines after it move by the number of line
 * breaks it added, which needs no lookup per toggle.
 */
function renumberToggles(toggles: TogglePair[], tr: Transaction, lineShift: number): TogglePair[] {
  const startDoc = tr.startState.doc;
  let ranges = 0;
  let changedLine = 0;
  tr.changes.iterChangedRanges((fromA) => {
    ranges++;
    changedLine = startDoc.lineAt(fromA).number;
  });
  if (ranges === 1) {
    const move = (n: number) => (n > changedLine ? n + lineShift : n);
    return toggles.map(({ head, close }) => ({ head: move(head), close: move(close) }));
  }
  const doc = tr.state.doc;
  const move = (n: number) => doc.lineAt(tr.changes.mapPos(startDoc.line(n).from, 1)).number;
  return toggles.map(({ head, close }) => ({ head: move(head), close: move(close) }));
}
