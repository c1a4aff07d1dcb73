import { syntaxTree } from "@codemirror/language";
import type { Decoration } from "@codemirror/view";
import type { EditorState, Transaction } from "@codemirror/state";
import { frontmatterEnd } from "./frontmatter";
import type { RenderedBlockKind } from "./renderedBlocks";
import { partitionPoint } from "../util/partitionPoint";

// The tables and fenced code blocks that the live preview shows rendered, found in the syntax tree and
// kept up to date change by change.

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
  return partitionPoint(list.length, (i) => key(list[i]) < pos);
}

/**
 * The blocks after a change, re-reading the syntax tree only where the text changed (widened to
 * whole top-level blocks, and to every old block the change touched). Blocks before the change
 * stay as they are and blocks after it move by the change's length, found by binary search, so
 * a keystroke does not go through every block of a long note.
 */
export function updateBlocks(old: RenderableBlock[], tr: Transaction, fmEnd: number): { blocks: RenderableBlock[]; dirty: [number, number] | null } {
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
