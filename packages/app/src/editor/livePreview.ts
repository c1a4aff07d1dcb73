import { syntaxTree } from "@codemirror/language";
import { RangeSet, StateField, type EditorState, type Extension, type Range, type Text, type Transaction } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { frontmatterEnd } from "./frontmatter";
import { buildInlineDecorations } from "./inlinePreview";
import { blockSelectionPlugin, RenderedBlockWidget, type RenderedBlockKind } from "./renderedBlocks";
import { lastStartingAtOrBefore, revealedLines, revealsAny } from "./revealed";
import {
  isToggleOpen,
  openTogglesField,
  openToggleEffect,
  pairToggles,
  toggleHeadPattern,
  ToggleChevronWidget,
  toggleToggleEffect,
  type TogglePair,
} from "./toggles";

/** A table or fenced code block that can be shown rendered: whole lines of the document. */
export interface RenderableBlock {
  from: number;
  to: number;
  fromLine: number;
  toLine: number;
  kind: RenderedBlockKind;
  /** Its replacement, made once and kept while the block's text is untouched. */
  deco?: Decoration;
}

/** Block containers whose children may hold tables or fences; every other node is skipped whole. */
const containers = new Set(["Document", "BulletList", "OrderedList", "ListItem", "Blockquote"]);

/** Tables and top-level fences among the nodes that overlap [from, to]. */
function walkBlocks(state: EditorState, fmEnd: number, from: number, to: number, out: RenderableBlock[]): void {
  const doc = state.doc;
  syntaxTree(state).iterate({
    from: Math.max(from, fmEnd),
    to,
    enter(node) {
      const name = node.name;
      if (name === "Document") return true;
      if (node.to <= fmEnd) return false;
      if (name === "Table" || name === "FencedCode") {
        const first = doc.lineAt(node.from);
        if (name === "FencedCode" && doc.sliceString(first.from, node.from).trim() !== "") return false;
        // An end on the start of a line belongs to the line before.
        let last = doc.lineAt(node.to);
        if (last.from === node.to && last.number > first.number) last = doc.line(last.number - 1);
        out.push({
          from: first.from,
          to: last.to,
          fromLine: first.number,
          toLine: last.number,
          kind: name === "Table" ? "table" : "code",
        });
        return false;
      }
      return containers.has(name);
    },
  });
}

/** Tables and fenced code blocks after the front matter, as far as the document is parsed. */
export function findRenderableBlocks(state: EditorState): RenderableBlock[] {
  const blocks: RenderableBlock[] = [];
  walkBlocks(state, frontmatterEnd(state.doc), 0, state.doc.length, blocks);
  return blocks;
}

/** The start of the top-level block at a position, or the position between blocks. */
function topLevelStart(state: EditorState, pos: number): number {
  let node = syntaxTree(state).resolve(pos, 1);
  while (node.parent && node.parent.name !== "Document") node = node.parent;
  return node.name === "Document" ? pos : Math.min(pos, node.from);
}

function topLevelEnd(state: EditorState, pos: number): number {
  let node = syntaxTree(state).resolve(pos, -1);
  while (node.parent && node.parent.name !== "Document") node = node.parent;
  return node.name === "Document" ? pos : Math.max(pos, node.to);
}

/**
 * A change can alter how the text after it parses (a fence that now closes earlier lets the old
 * fence's content reopen another one): widen the range over the following top-level nodes until
 * one stands where the old tree had the same node.
 */
function resyncEnd(tr: Transaction, end: number): number {
  const oldTop = syntaxTree(tr.startState).topNode;
  const newTop = syntaxTree(tr.state).topNode;
  const delta = tr.state.doc.length - tr.startState.doc.length;
  for (;;) {
    let next = newTop.childAfter(end);
    while (next && next.from < end) next = next.nextSibling;
    if (!next) return end;
    const old = oldTop.childAfter(next.from - delta);
    if (old && old.from === next.from - delta && old.name === next.name && old.to - old.from === next.to - next.from) return end;
    end = next.to;
  }
}

/** Index of the first range whose `key` is at or past `pos`, in ranges sorted by it. */
function firstAtOrPast<T>(list: readonly T[], pos: number, key: (item: T) => number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (key(list[mid]) < pos) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The blocks after a change, re-reading the syntax tree only where the text changed (widened to
 * whole top-level blocks, and to every old block the change touched). Blocks before the change
 * stay as they are and blocks after it move by the change's length, found by binary search, so
 * a keystroke does not go through every block of a long note.
 */
function updateBlocks(old: RenderableBlock[], tr: Transaction, fmEnd: number): { blocks: RenderableBlock[]; dirty: [number, number] | null } {
  const { changes, state } = tr;
  const doc = state.doc;
  let dirtyFrom = Infinity;
  let dirtyTo = -1;
  let oldFrom = Infinity;
  let oldTo = -1;
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    dirtyFrom = Math.min(dirtyFrom, fromB);
    dirtyTo = Math.max(dirtyTo, toB);
    oldFrom = Math.min(oldFrom, fromA);
    oldTo = Math.max(oldTo, toA);
  });
  let head: readonly RenderableBlock[];
  let tail: readonly RenderableBlock[];
  if (dirtyTo < 0) {
    // No text change: the parser got further. Read what it added.
    const before = syntaxTree(tr.startState).length;
    if (syntaxTree(state).length <= before) return { blocks: findRenderableBlocks(state), dirty: null };
    dirtyFrom = before;
    dirtyTo = syntaxTree(state).length;
    head = old;
    tail = old;
  } else {
    // Blocks ending before the first change keep their place; those starting after the last one
    // move; those in between are touched by a change or lie between two, and are read again.
    const first = firstAtOrPast(old, oldFrom, (b) => b.to);
    const last = firstAtOrPast(old, oldTo + 1, (b) => b.from);
    for (let i = first; i < last; i++) {
      dirtyFrom = Math.min(dirtyFrom, changes.mapPos(old[i].from, -1));
      dirtyTo = Math.max(dirtyTo, changes.mapPos(old[i].to, 1));
    }
    head = old.slice(0, first);
    tail = old.slice(last);
  }
  dirtyFrom = topLevelStart(state, Math.max(0, dirtyFrom));
  dirtyTo = resyncEnd(tr, topLevelEnd(state, Math.min(doc.length, dirtyTo)));
  const fresh: RenderableBlock[] = [];
  walkBlocks(state, fmEnd, dirtyFrom, dirtyTo, fresh);
  const freshFrom = fresh.length ? Math.min(dirtyFrom, fresh[0].from) : dirtyFrom;
  const freshTo = fresh.length ? Math.max(dirtyTo, fresh[fresh.length - 1].to) : dirtyTo;
  const before = head.slice(0, firstAtOrPast(head, freshFrom, (b) => b.to));
  const delta = doc.length - tr.startState.doc.length;
  // Line numbers move with inserted or deleted line breaks.
  const lineShift = doc.lines - tr.startState.doc.lines;
  let after = tail.slice(firstAtOrPast(tail, freshTo - delta + 1, (b) => b.from));
  if (delta !== 0 || lineShift !== 0) {
    after = after.map((b) => ({
      from: b.from + delta,
      to: b.to + delta,
      fromLine: b.fromLine + lineShift,
      toLine: b.toLine + lineShift,
      kind: b.kind,
      deco: b.deco,
    }));
  }
  return { blocks: [...before, ...fresh, ...after], dirty: [freshFrom, freshTo] };
}

/** What depends on the text alone, kept while only the selection moves. */
interface BlockStructure {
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

function structureOf(state: EditorState): BlockStructure {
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

function updateStructure(old: BlockStructure, tr: Transaction): BlockStructure {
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
  let lo = 0;
  let hi = blocks.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (blocks[mid].fromLine <= line) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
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
function patchWindows(value: LivePreviewValue, structure: BlockStructure, tr: Transaction): LivePreviewValue | null {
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

export const livePreviewField = StateField.define<LivePreviewValue>({
  create: (state) => buildLivePreviewDecorations(state),
  update(value, tr) {
    const treeMoved = syntaxTree(tr.startState) !== syntaxTree(tr.state);
    const toggled = tr.effects.some((e) => e.is(toggleToggleEffect) || e.is(openToggleEffect));
    if (!tr.docChanged && !treeMoved && !toggled && !tr.selection) return value;
    const structure = tr.docChanged || treeMoved ? updateStructure(value.structure, tr) : value.structure;
    return patchWindows(value, structure, tr) || buildLivePreviewDecorations(tr.state, structure);
  },
  provide: (f) => [
    EditorView.decorations.from(f, (v) => v.decorations),
    EditorView.atomicRanges.of((view) => view.state.field(f).atomic),
  ],
});

/**
 * The inline part (syntax marks, bullets, boxes, links, tags), computed for the visible ranges
 * only, so its cost follows the screen and not the length of the note.
 */
const inlinePreviewPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    atomic: RangeSet<Decoration>;
    constructor(view: EditorView) {
      ({ decorations: this.decorations, atomic: this.atomic } = this.build(view));
    }
    update(update: ViewUpdate) {
      const fieldMoved = update.startState.field(livePreviewField, false) !== update.state.field(livePreviewField, false);
      if (
        update.docChanged ||
        update.selectionSet ||
        update.viewportChanged ||
        fieldMoved ||
        syntaxTree(update.startState) !== syntaxTree(update.state)
      ) {
        ({ decorations: this.decorations, atomic: this.atomic } = this.build(update.view));
      }
    }
    build(view: EditorView) {
      const value = view.state.field(livePreviewField, false);
      return buildInlineDecorations(view.state, view.visibleRanges, value ? coveredRangesIn(value, view.visibleRanges) : []);
    }
  },
  {
    decorations: (v) => v.decorations,
    provide: (p) => EditorView.atomicRanges.of((view) => view.plugin(p)?.atomic ?? Decoration.none),
  },
);

/** What the live-preview compartment holds in live mode. */
export const livePreviewExtensions: Extension = [openTogglesField, livePreviewField, inlinePreviewPlugin, blockSelectionPlugin];
