import { syntaxTree, type HighlightStyle } from "@codemirror/language";
import { Prec, RangeSetBuilder, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import type { Tree } from "@lezer/common";
import { highlightTree, type Highlighter } from "@lezer/highlight";

/**
 * Syntax highlighting of the visible ranges that starts from the top-level blocks at the screen.
 * Highlighting from the root would step through every block before the viewport (thousands in a
 * long note, on every keystroke); finding the first visible block by position is logarithmic.
 * Markdown's styles hang on the blocks and their contents, never on the document node, so each
 * block highlighted on its own gets the same classes.
 */
export function highlightVisibleBlocks(
  tree: Tree,
  highlighter: Highlighter,
  ranges: readonly { from: number; to: number }[],
  put: (from: number, to: number, classes: string) => void,
): void {
  for (const { from, to } of ranges) {
    const cursor = tree.cursor();
    if (!cursor.childAfter(from)) continue;
    do {
      if (cursor.from >= to) break;
      const node = cursor.node;
      const start = node.from;
      // Clipped to the block: past its end the builder would carry the block's own style on.
      const end = Math.min(to, node.to) - start;
      highlightTree(node.toTree(), highlighter, (f, t, cls) => put(f + start, t + start, cls), Math.max(0, from - start), end);
    } while (cursor.nextSibling());
  }
}

function viewportHighlighter(highlighter: Highlighter) {
  const markCache: Record<string, Decoration> = Object.create(null);
  const build = (view: EditorView, tree: Tree): DecorationSet => {
    if (!tree.length) return Decoration.none;
    const builder = new RangeSetBuilder<Decoration>();
    highlightVisibleBlocks(tree, highlighter, view.visibleRanges, (from, to, cls) => {
      builder.add(from, to, (markCache[cls] ??= Decoration.mark({ class: cls })));
    });
    return builder.finish();
  };
  return ViewPlugin.fromClass(
    class {
      tree: Tree;
      decorations: DecorationSet;
      decoratedTo: number;
      constructor(view: EditorView) {
        this.tree = syntaxTree(view.state);
        this.decorations = build(view, this.tree);
        this.decoratedTo = view.viewport.to;
      }
      update(update: ViewUpdate) {
        const tree = syntaxTree(update.state);
        const { viewport } = update.view;
        const decoratedTo = update.changes.mapPos(this.decoratedTo, 1);
        // While the parser has not reached the end of the screen, keep the mapped highlighting
        // instead of dropping what the partial tree does not cover yet.
        if (tree.length < viewport.to && tree.type === this.tree.type && decoratedTo >= viewport.to) {
          this.decorations = this.decorations.map(update.changes);
          this.decoratedTo = decoratedTo;
        } else if (tree !== this.tree || update.viewportChanged) {
          this.tree = tree;
          this.decorations = build(update.view, tree);
          this.decoratedTo = viewport.to;
        }
      }
    },
    { decorations: (v) => v.decorations },
  );
}

/** Syntax highlighting with a highlight style: its classes on the visible text, its style sheet. */
export function viewportSyntaxHighlighting(style: HighlightStyle): Extension {
  return [Prec.high(viewportHighlighter(style)), style.module ? EditorView.styleModule.of(style.module) : []];
}
