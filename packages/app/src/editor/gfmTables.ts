import { foldNodeProp } from "@codemirror/language";
import { commonmarkLanguage } from "@codemirror/lang-markdown";
import {
  Autolink,
  Emoji,
  Strikethrough,
  Subscript,
  Superscript,
  Table,
  TaskList,
  type BlockContext, type LeafBlock, type Line, type MarkdownConfig,
  type MarkdownParser,
} from "@lezer/markdown";
import { tableMayStart } from "../markdown/tableStart";

/**
 * The Markdown parser's GFM tables, started only where the renderer starts them too (the shared rule
 * in markdown/tableStart): otherwise a table typed right under a list item is a grid on screen and a
 * paragraph in the PDF.
 */
const gfm = Table.parseBlock![0] as Exclude<NonNullable<MarkdownConfig["parseBlock"]>[number], undefined>;
const gfmLeaf = gfm.leaf!;
const gfmEndLeaf = gfm.endLeaf!;

/**
 * The line stands outside a container of the block being read: a lazy paragraph continuation. The
 * parser counts on each line the containers whose markup it continued (`depth`, left out of its typings).
 */
const isLazy = (cx: BlockContext, line: Line) => (line as Line & { depth: number }).depth < cx.depth;

/** The next line's text without quote markers and indentation, as the delimiter row's cells read it. */
const withoutMarkup = (text: string) => text.replace(/^(?:[ \t]*>)*[ \t]*/, "");

type LeafParser = ReturnType<NonNullable<typeof gfm.leaf>>;

/** The table parsers of leaves being read, which the parser's own test no longer recognises. */
const tableParsers = new WeakSet<object>();

/** A table begun at the start of a paragraph, refused when its delimiter row does not qualify. */
function guardedTableParser(inner: NonNullable<LeafParser>): NonNullable<LeafParser> {
  let refused = false;
  let second = true;
  const parser: NonNullable<LeafParser> = {
    nextLine(cx, line, leaf) {
      if (refused) return false;
      if (second) {
        second = false;
        const ok = tableMayStart({
          header: leaf.content.split("\n")[0],
          delimiter: line.text.slice(line.pos),
          headerLazy: false,
          delimiterLazy: isLazy(cx, line),
        });
        if (!ok) {
          refused = true;
          return false;
        }
      }
      return inner.nextLine(cx, line, leaf);
    },
    finish(cx, leaf) {
      return !refused && inner.finish(cx, leaf);
    },
  };
  tableParsers.add(parser);
  return parser;
}

/** Replaces the parser's GFM tables (whose paragraph-ending test cannot be removed from a built parser). */
export const gfmTableStart: MarkdownConfig = {
  defineNodes: Table.defineNodes,
  parseBlock: [
    {
      name: "Table",
      before: "SetextHeading",
      leaf(cx: BlockContext, leaf: LeafBlock) {
        const inner = gfmLeaf(cx, leaf);
        return inner ? guardedTableParser(inner) : null;
      },
      endLeaf(cx: BlockContext, line: Line, leaf: LeafBlock) {
        // Asked on every line of a paragraph: a line without a pipe starts no table.
        if (!line.text.includes("|", line.basePos)) return false;
        // Rows of a table being read never start another one (the parser's own check, by class).
        if (leaf.parsers.some((p) => tableParsers.has(p))) return false;
        return (
          gfmEndLeaf(cx, line, leaf) &&
          tableMayStart({
            header: line.text.slice(line.basePos),
            delimiter: withoutMarkup(cx.peekLine()),
            headerLazy: isLazy(cx, line),
            delimiterLazy: false,
          })
        );
      },
    },
  ],
};

/**
 * The editor's Markdown parser: the Markdown package's GFM flavour (tables, tasks, strikethrough, web
 * addresses, subscript, superscript, emoji, folded tables), with the tables above.
 */
export const gfmMarkdownParser: MarkdownParser = (commonmarkLanguage.parser as MarkdownParser).configure([
  gfmTableStart,
  TaskList,
  Strikethrough,
  Autolink,
  Subscript,
  Superscript,
  Emoji,
  { props: [foldNodeProp.add({ Table: (tree, state) => ({ from: state.doc.lineAt(tree.from).to, to: tree.to }) })] },
]);
