import { syntaxTree } from "@codemirror/language";
import { RangeSet, StateField, type EditorState, type Extension, type Range } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";
import { frontmatterEnd } from "./frontmatter";
import { blockSelectionPlugin, RenderedBlockWidget, type RenderedBlockKind } from "./renderedBlocks";
import { revealedLines, revealsAny } from "./revealed";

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

export interface LivePreviewValue {
  blocks: RenderableBlock[];
  decorations: DecorationSet;
  atomic: RangeSet<Decoration>;
}

/** Block replacements: every renderable block without a revealed line becomes its rendering. */
export function buildLivePreviewDecorations(state: EditorState, blocks = findRenderableBlocks(state)): LivePreviewValue {
  const revealed = revealedLines(state);
  const ranges: Range<Decoration>[] = [];
  for (const b of blocks) {
    if (revealsAny(revealed, b.fromLine, b.toLine)) continue;
    const widget = new RenderedBlockWidget(state.doc.sliceString(b.from, b.to), b.kind);
    ranges.push(Decoration.replace({ widget, block: true }).range(b.from, b.to));
  }
  const decorations = Decoration.set(ranges, true);
  return { blocks, decorations, atomic: decorations };
}

export const livePreviewField = StateField.define<LivePreviewValue>({
  create: (state) => buildLivePreviewDecorations(state),
  update(value, tr) {
    const treeMoved = syntaxTree(tr.startState) !== syntaxTree(tr.state);
    if (tr.docChanged || treeMoved) return buildLivePreviewDecorations(tr.state);
    // Only the cursor moved: the blocks stand, only which of them are revealed can change.
    if (tr.selection) return buildLivePreviewDecorations(tr.state, value.blocks);
    return value;
  },
  provide: (f) => [
    EditorView.decorations.from(f, (v) => v.decorations),
    EditorView.atomicRanges.of((view) => view.state.field(f).atomic),
  ],
});

/** What the live-preview compartment holds in live mode. */
export const livePreviewExtensions: Extension = [livePreviewField, blockSelectionPlugin];
