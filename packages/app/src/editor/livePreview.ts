import { syntaxTree } from "@codemirror/language";
import { RangeSet, StateField, type EditorState, type Extension, type Range } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { frontmatterEnd } from "./frontmatter";
import { buildInlineDecorations } from "./inlinePreview";
import { blockSelectionPlugin, RenderedBlockWidget, type RenderedBlockKind } from "./renderedBlocks";
import { revealedLines, revealsAny } from "./revealed";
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
}

/** Block containers whose children may hold tables or fences; every other node is skipped whole. */
const containers = new Set(["Document", "BulletList", "OrderedList", "ListItem", "Blockquote"]);

/** Tables and fenced code blocks after the front matter, as far as the document is parsed. */
export function findRenderableBlocks(state: EditorState): RenderableBlock[] {
  const doc = state.doc;
  const fmEnd = frontmatterEnd(doc);
  const blocks: RenderableBlock[] = [];
  syntaxTree(state).iterate({
    from: fmEnd,
    enter(node) {
      if (node.to <= fmEnd && node.name !== "Document") return false;
      if (node.name === "Table" || node.name === "FencedCode") {
        const first = doc.lineAt(node.from);
        if (node.name === "FencedCode" && doc.sliceString(first.from, node.from).trim() !== "") return false;
        // An end on the start of a line belongs to the line before.
        let last = doc.lineAt(node.to);
        if (last.from === node.to && last.number > first.number) last = doc.line(last.number - 1);
        blocks.push({
          from: first.from,
          to: last.to,
          fromLine: first.number,
          toLine: last.number,
          kind: node.name === "Table" ? "table" : "code",
        });
        return false;
      }
      return containers.has(node.name);
    },
  });
  return blocks;
}

/** What depends on the text alone, kept while only the selection moves. */
interface BlockStructure {
  fmEnd: number;
  blocks: RenderableBlock[];
  toggles: TogglePair[];
}

export interface LivePreviewValue {
  structure: BlockStructure;
  decorations: DecorationSet;
  atomic: RangeSet<Decoration>;
  /** Rendered blocks and folded toggle bodies, [from, to] pairs in document order. */
  covered: readonly (readonly [number, number])[];
}

function structureOf(state: EditorState): BlockStructure {
  const fmEnd = frontmatterEnd(state.doc);
  return { fmEnd, blocks: findRenderableBlocks(state), toggles: pairToggles(state.doc, fmEnd) };
}

const headLine = Decoration.line({ class: "cm-lp-toggle-head" });
const openHeadLine = Decoration.line({ class: "cm-lp-toggle-head is-open" });
const bodyLine = Decoration.line({ class: "cm-lp-toggle-body" });
const hidden = Decoration.replace({});
const folded = Decoration.replace({ block: true });

/**
 * The block-level part of the live preview: rendered tables and code blocks, toggle heads,
 * bodies and folds. It stays in a state field because block replacements must come from one.
 */
export function buildLivePreviewDecorations(state: EditorState, structure = structureOf(state)): LivePreviewValue {
  const doc = state.doc;
  const revealed = revealedLines(state);
  const deco: Range<Decoration>[] = [];
  const atomic: Range<Decoration>[] = [];
  const folds: [number, number][] = [];
  const inFold = (from: number, to = from) => folds.some(([f, t]) => from <= t && to >= f);
  // ":::toggle" written inside a table or a code block is that block's text, not a toggle.
  const inBlock = (line: number) => structure.blocks.some((b) => line >= b.fromLine && line <= b.toLine);

  for (const pair of structure.toggles) {
    const head = doc.line(pair.head);
    if (inFold(head.from) || inBlock(pair.head) || inBlock(pair.close)) continue;
    const open = isToggleOpen(state, head.from);
    deco.push((open ? openHeadLine : headLine).range(head.from));
    if (!revealed.has(pair.head)) {
      const m = toggleHeadPattern.exec(head.text)!;
      const marker = Decoration.replace({ widget: new ToggleChevronWidget(open, head.from) });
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
  for (const b of structure.blocks) {
    if (revealsAny(revealed, b.fromLine, b.toLine) || inFold(b.from, b.to)) continue;
    const widget = new RenderedBlockWidget(doc.sliceString(b.from, b.to), b.kind);
    const range = Decoration.replace({ widget, block: true }).range(b.from, b.to);
    deco.push(range);
    atomic.push(range);
    covered.push([b.from, b.to]);
  }
  covered.sort((a, b) => a[0] - b[0]);
  return { structure, decorations: Decoration.set(deco, true), atomic: Decoration.set(atomic, true), covered };
}

export const livePreviewField = StateField.define<LivePreviewValue>({
  create: (state) => buildLivePreviewDecorations(state),
  update(value, tr) {
    const treeMoved = syntaxTree(tr.startState) !== syntaxTree(tr.state);
    if (tr.docChanged || treeMoved) return buildLivePreviewDecorations(tr.state);
    const toggled = tr.effects.some((e) => e.is(toggleToggleEffect) || e.is(openToggleEffect));
    // Only the cursor moved or a toggle turned: the structure stands.
    if (tr.selection || toggled) return buildLivePreviewDecorations(tr.state, value.structure);
    return value;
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
      const covered = view.state.field(livePreviewField, false)?.covered ?? [];
      return buildInlineDecorations(view.state, view.visibleRanges, covered);
    }
  },
  {
    decorations: (v) => v.decorations,
    provide: (p) => EditorView.atomicRanges.of((view) => view.plugin(p)?.atomic ?? Decoration.none),
  },
);

/** What the live-preview compartment holds in live mode. */
export const livePreviewExtensions: Extension = [openTogglesField, livePreviewField, inlinePreviewPlugin, blockSelectionPlugin];
