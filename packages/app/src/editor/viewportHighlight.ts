import { syntaxTree, type HighlightStyle } from "@codemirror/language";
import { Prec, RangeSetBuilder, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { NodeProp, type SyntaxNode, type Tree } from "@lezer/common";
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
      highlightBlock(cursor.node, highlighter, from, to, put);
    } while (cursor.nextSibling());
  }
}

/** One block's highlighting over `from`–`to`, clipped to the block. */
function highlightNode(node: SyntaxNode, highlighter: Highlighter, from: number, to: number, put: (from: number, to: number, classes: string) => void) {
  const start = node.from;
  // Clipped to the block: past its end the builder would carry the block's own style on.
  const end = Math.min(to, node.to) - start;
  if (end <= 0 || Math.max(0, from - start) >= end) return;
  highlightTree(node.toTree(), highlighter, (f, t, cls) => put(f + start, t + start, cls), Math.max(0, from - start), end);
}

/**
 * A block, except that a fenced code block's nested language is highlighted from its top-level
 * nodes at the range: highlighting from the language's root steps through every statement before
 * the screen, which in a long block is most of the keystroke. The language's root carries no style
 * and the code gets none from the block, so each statement highlighted on its own gets the same classes.
 */
function highlightBlock(node: SyntaxNode, highlighter: Highlighter, from: number, to: number, put: (from: number, to: number, classes: string) => void) {
  const code = node.name === "FencedCode" ? nestedRoot(node) : null;
  if (!code || (code.from >= from && code.to <= to)) return highlightNode(node, highlighter, from, to, put);
  highlightNode(node, highlighter, from, Math.min(to, code.from), put);
  const inner = code.root.cursor();
  if (inner.childAfter(Math.max(from, code.from))) {
    do {
      if (inner.from >= to) break;
      highlightNode(inner.node, highlighter, Math.max(from, code.from), Math.min(to, code.to), put);
    } while (inner.nextSibling());
  }
  highlightNode(node, highlighter, Math.max(from, code.to), to, put);
}

/** The language mounted over a fenced code block's code, if one parses it: its root and the code's range. */
function nestedRoot(block: SyntaxNode): { root: SyntaxNode; from: number; to: number } | null {
  const overlay = block.tree?.prop(NodeProp.mounted)?.overlay;
  if (!overlay || overlay.length !== 1) return null;
  const from = block.from + overlay[0].from;
  const root = block.enter(from, 1);
  return root?.type.isTop ? { root, from, to: block.from + overlay[0].to } : null;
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
