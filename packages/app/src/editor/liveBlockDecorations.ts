import { syntaxTree } from "@codemirror/language";
import type { EditorState, Range, RangeSet, Transaction } from "@codemirror/state";
import { Decoration, type DecorationSet } from "@codemirror/view";
import { RenderedBlockWidget } from "./renderedBlocks";
import type { RenderableBlock } from "./liveBlocks";
import { structureOf, type BlockStructure, type LivePreviewValue } from "./liveStructure";
import { lastStartingAtOrBefore, revealedLines, revealsAny } from "./revealed";
import { isToggleOpen, openToggleEffect, toggleHeadPattern, ToggleChevronWidget, toggleToggleEffect } from "./toggles";
import { partitionPoint } from "../util/partitionPoint";

// The block part of the live preview: rendered tables and code blocks, toggle heads, bodies and folds,
// built whole or patched in the windows a change touched.

const headLine = Decoration.line({ class: "cm-lp-toggle-head" });
const openHeadLine = Decoration.line({ class: "cm-lp-toggle-head is-open" });
const bodyLine = Decoration.line({ class: "cm-lp-toggle-body" });
const hidden = Decoration.replace({});
const folded = Decoration.replace({ block: true });

const isCovering = (value: Decoration) => value === folded || value.spec.widget instanceof RenderedBlockWidget;

/** The rendered blocks and folds of a decoration set that touch [from, to], in document order. */
function coveringRanges(decorations: DecorationSet, from: number, to: number, foldsOnly = false): [number, number][] {
  const out: [number, number][] = [];
  decorations.between(from, to, (f, t, value) => {
    if (foldsOnly ? value === folded : isCovering(value)) out.push([f, t]);
  });
  return out;
}

/**
 * The field's value. The lists of covered ranges and folds are read from the decorations when
 * asked for: the decoration set maps through changes chunk by chunk, arrays would be copied whole.
 */
function liveValue(
  structure: BlockStructure,
  decorations: DecorationSet,
  atomic: RangeSet<Decoration>,
  known?: { folds: [number, number][]; covered: [number, number][] },
): LivePreviewValue {
  let folds = known?.folds;
  let covered = known?.covered;
  return {
    structure,
    decorations,
    atomic,
    get folds() {
      return (folds ??= coveringRanges(decorations, 0, Number.MAX_SAFE_INTEGER, true));
    },
    get covered() {
      return (covered ??= coveringRanges(decorations, 0, Number.MAX_SAFE_INTEGER));
    },
  };
}

/** The covered ranges that touch the given ranges (the visible ones), in document order. */
export function coveredRangesIn(value: LivePreviewValue, ranges: readonly { from: number; to: number }[]): [number, number][] {
  const out: [number, number][] = [];
  for (const r of ranges) {
    for (const c of coveringRanges(value.decorations, r.from, r.to)) {
      if (!out.length || c[0] > out[out.length - 1][0]) out.push(c);
    }
  }
  return out;
}

/** What one reading of the block-level rules gives, before the ranges are sorted into sets. */
interface BlockDecorationParts {
  deco: Range<Decoration>[];
  atomic: Range<Decoration>[];
  folds: [number, number][];
  covered: [number, number][];
}

/** Index of the last block starting at or before a line, or -1 (blocks are in document order). */
function lastBlockAtOrBefore(blocks: readonly RenderableBlock[], line: number): number {
  return partitionPoint(blocks.length, (i) => blocks[i].fromLine <= line) - 1;
}

/**
 * The toggle and rendered-block decorations, of the whole document or only of the toggles and
 * blocks within a window of lines. A window must hold every toggle and block it overlaps whole,
 * so that nothing outside it can fold or reveal what lies inside.
 */
function collectBlockDecorations(
  state: EditorState,
  structure: BlockStructure,
  revealed: Set<number>,
  window?: { fromLine: number; toLine: number },
): BlockDecorationParts {
  const doc = state.doc;
  const deco: Range<Decoration>[] = [];
  const atomic: Range<Decoration>[] = [];
  const folds: [number, number][] = [];
  // Folds are found in document order and never overlap (a fold inside a fold is skipped).
  const inFold = (from: number, to = from) => {
    const i = lastStartingAtOrBefore(folds, to);
    return i >= 0 && folds[i][1] >= from;
  };
  // ":::toggle" written inside a table or a code block is that block's text, not a toggle.
  const { blocks } = structure;
  const inBlock = (line: number) => {
    const i = lastBlockAtOrBefore(blocks, line);
    return i >= 0 && blocks[i].toLine >= line;
  };
  const inWindow = (fromLine: number, toLine: number) => !window || (fromLine >= window.fromLine && toLine <= window.toLine);

  for (const pair of structure.toggles) {
    if (!inWindow(pair.head, pair.close)) continue;
    const head = doc.line(pair.head);
    if (inFold(head.from) || inBlock(pair.head) || inBlock(pair.close)) continue;
    const open = isToggleOpen(state, head.from);
    deco.push((open ? openHeadLine : headLine).range(head.from));
    if (!revealed.has(pair.head)) {
      const m = toggleHeadPattern.exec(head.text)!;
      const marker = Decoration.replace({ widget: new ToggleChevronWidget(open) });
      const range = marker.range(head.from + m[1].length, head.from + m[0].length);
      deco.push(range);
      atomic.push(range);
    }
    const close = doc.line(pair.close);
    if (!open && !revealsAny(revealed, pair.head + 1, pair.close)) {
      const from = doc.line(pair.head + 1).from;
      const range = folded.range(from, close.to);
      deco.push(range);
      atomic.push(range);
      folds.push([from, close.to]);
      continue;
    }
    for (let n = pair.head + 1; n < pair.close; n++) deco.push(bodyLine.range(doc.line(n).from));
    if (!revealed.has(pair.close) && close.length > 0) {
      const range = hidden.range(close.from, close.to);
      deco.push(range);
      atomic.push(range);
    }
  }

  const covered: [number, number][] = [...folds];
  const first = window ? Math.max(0, lastBlockAtOrBefore(blocks, window.fromLine)) : 0;
  for (let i = first; i < blocks.length; i++) {
    const b = blocks[i];
    if (window && b.fromLine > window.toLine) break;
    if (!inWindow(b.fromLine, b.toLine)) continue;
    if (revealsAny(revealed, b.fromLine, b.toLine) || inFold(b.from, b.to)) continue;
    b.deco ??= Decoration.replace({ widget: new RenderedBlockWidget(doc.sliceString(b.from, b.to), b.kind), block: true });
    const range = b.deco.range(b.from, b.to);
    deco.push(range);
    atomic.push(range);
    covered.push([b.from, b.to]);
  }
  covered.sort((a, b) => a[0] - b[0]);
  return { deco, atomic, folds, covered };
}

/**
 * The block-level part of the live preview: rendered tables and code blocks, toggle heads,
 * bodies and folds. It stays in a state field because block replacements must come from one.
 */
export function buildLivePreviewDecorations(state: EditorState, structure = structureOf(state)): LivePreviewValue {
  const { deco, atomic, folds, covered } = collectBlockDecorations(state, structure, revealedLines(state));
  return liveValue(structure, Decoration.set(deco, true), Decoration.set(atomic, true), { folds, covered });
}

/**
 * The smallest window of lines around a line range that holds whole every toggle and rendered
 * block it overlaps: what a change within those lines can redraw.
 */
function windowAround(structure: BlockStructure, first: number, last = first): { fromLine: number; toLine: number } {
  let fromLine = first;
  let toLine = last;
  for (let grew = true; grew; ) {
    grew = false;
    for (const { head, close } of structure.toggles) {
      if (head <= toLine && close >= fromLine && (head < fromLine || close > toLine)) {
        fromLine = Math.min(fromLine, head);
        toLine = Math.max(toLine, close);
        grew = true;
      }
    }
    const { blocks } = structure;
    for (let i = Math.max(0, lastBlockAtOrBefore(blocks, fromLine)); i < blocks.length && blocks[i].fromLine <= toLine; i++) {
      const b = blocks[i];
      if (b.toLine >= fromLine && (b.fromLine < fromLine || b.toLine > toLine)) {
        fromLine = Math.min(fromLine, b.fromLine);
        toLine = Math.max(toLine, b.toLine);
        grew = true;
      }
    }
  }
  return { fromLine, toLine };
}

/** Windows this many or more are not worth patching one by one. */
const maxPatchedWindows = 8;

/**
 * Lines of the new state on which the previous set, mapped through the changes, may have been
 * drawn for another revealed state: lines revealed before (where their ends went) or now, but
 * not both. The lines between a split line's ends lie in the changed text, redrawn anyway.
 */
function revealChanges(tr: Transaction): number[] {
  const after = revealedLines(tr.state);
  const before = new Set<number>();
  if (tr.docChanged) {
    const { doc } = tr.state;
    for (const n of revealedLines(tr.startState)) {
      const line = tr.startState.doc.line(n);
      before.add(doc.lineAt(tr.changes.mapPos(line.from, -1)).number);
      before.add(doc.lineAt(tr.changes.mapPos(line.to, 1)).number);
    }
  } else for (const n of revealedLines(tr.startState)) before.add(n);
  return [...before].filter((n) => !after.has(n)).concat([...after].filter((n) => !before.has(n)));
}

/**
 * Keeps the previous decorations, mapped through the changes, and redraws only the windows
 * that can differ from a full build: around the range whose blocks were read again, around
 * the lines whose revealed state changed and around the toggles turned. Everything else (the toggles and blocks away from the
 * change, with their widgets) stays shared, so the view's comparison stays short too.
 * Answers null when a full build is due: the structure was read again whole, or too many
 * windows would be redrawn.
 */
export function patchWindows(value: LivePreviewValue, structure: BlockStructure, tr: Transaction): LivePreviewValue | null {
  const reread = tr.docChanged || syntaxTree(tr.startState) !== syntaxTree(tr.state);
  if (reread && !structure.dirty) return null;
  if (structure.fmEnd !== value.structure.fmEnd) return null;
  const changed = revealChanges(tr);
  if (changed.length >= maxPatchedWindows) return null;
  const windows = changed.map((n) => windowAround(structure, n));
  const { doc } = tr.state;
  if (reread) {
    const [from, to] = structure.dirty!;
    windows.push(windowAround(structure, doc.lineAt(from).number, doc.lineAt(to).number));
  }
  // A toggle turned open or closed redraws itself and the toggles around it.
  for (const e of tr.effects) {
    const turned = e.is(toggleToggleEffect) || e.is(openToggleEffect);
    if (turned && e.value <= doc.length) windows.push(windowAround(structure, doc.lineAt(e.value).number));
  }
  if (windows.length >= maxPatchedWindows) return null;
  if (windows.length === 0) return liveValue(structure, value.decorations, value.atomic);
  windows.sort((a, b) => a.fromLine - b.fromLine);
  const merged: { fromLine: number; toLine: number }[] = [];
  for (const w of windows) {
    const last = merged[merged.length - 1];
    if (last && w.fromLine <= last.toLine + 1) last.toLine = Math.max(last.toLine, w.toLine);
    else merged.push({ ...w });
  }
  const spans = merged.map((w) => [doc.line(w.fromLine).from, doc.line(w.toLine).to] as const);
  const inSpans = (pos: number) => spans.some(([f, t]) => pos >= f && pos <= t);
  const revealed = revealedLines(tr.state);
  const addDeco: Range<Decoration>[] = [];
  const addAtomic: Range<Decoration>[] = [];
  for (const w of merged) {
    const parts = collectBlockDecorations(tr.state, structure, revealed, w);
    addDeco.push(...parts.deco);
    addAtomic.push(...parts.atomic);
  }
  const filterFrom = spans[0][0];
  const filterTo = spans[spans.length - 1][1];
  const keep = (from: number) => !inSpans(from);
  return liveValue(
    structure,
    value.decorations.map(tr.changes).update({ filter: keep, filterFrom, filterTo, add: addDeco, sort: true }),
    value.atomic.map(tr.changes).update({ filter: keep, filterFrom, filterTo, add: addAtomic, sort: true }),
  );
}
