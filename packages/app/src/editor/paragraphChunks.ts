import { NodeProp, NodeType, Tree, type TreeFragment } from "@lezer/common";
import type { BlockContext, LeafBlock, LeafBlockParser, MarkdownConfig } from "@lezer/markdown";

/**
 * Inline parsing of a very long paragraph (a pasted log, a text broken into lines with no blank
 * line) that costs the lines around a change, not the paragraph.
 *
 * The Markdown parser parses a paragraph's inline content in one piece, so each keystroke in a
 * 1 MB paragraph parses 1 MB of emphasis, code and links again. Here a long top-level paragraph is
 * kept as a row of chunks of whole lines that no inline node crosses. After a change, the chunks
 * of unchanged text before and after it are taken from the old tree, and only the lines between
 * are parsed again, provided nothing can reach across the seams: no opening mark (emphasis,
 * strike-through, code, link, HTML) is left open in the chunks before the change nor in the lines
 * parsed again. Otherwise the whole paragraph is parsed, as the parser would.
 */

/** Paragraphs shorter than this are the parser's own. */
const minChunkedLength = 16_384;
/** About how long a chunk is: a change parses one or two of them. */
const chunkLength = 4096;

/** Paragraph trees built here: their children are the chunks. */
const chunkedParagraphs = new WeakSet<Tree>();
/** The chunks of those paragraphs, and those of them that leave no opening mark open. */
const chunkTrees = new WeakSet<Tree>();
const closedChunks = new WeakSet<Tree>();
/** The old trees an incremental parse of a block context may take chunks from. */
const oldTrees = new WeakMap<BlockContext, readonly TreeFragment[]>();

/** Lets the paragraphs read in `cx` take unchanged chunks from these fragments. */
export function offerOldTrees(cx: BlockContext, fragments: readonly TreeFragment[]): void {
  oldTrees.set(cx, fragments);
}

interface InlineElement {
  from: number;
  to: number;
  type: number;
}

/** What the parser's inline elements and buffers offer, left out of its typings. */
interface ParserInternals {
  parser: { parseInline(text: string, offset: number): InlineElement[]; nodeSet: { types: readonly NodeType[] } };
  buffer: { writeElements(elts: InlineElement[], offset: number): { finish(type: number, length: number): Tree } };
  block: { hash: number };
  addNode(tree: Tree, from: number): void;
}

/** A leaf's container marks (quote markers among its lines), left out of the parser's typings. */
const hasMarks = (leaf: LeafBlock) => (leaf as LeafBlock & { marks: readonly unknown[] }).marks.length > 0;

const isBlank = (ch: string) => ch === "" || /\s/.test(ch);
const isWordChar = (ch: string) => /[\p{L}\p{N}]/u.test(ch);

/**
 * Whether `text` (the paragraph from `base`) holds, in [from, to), a mark outside every element that
 * could open something a later mark closes: a run of "*" or "~" followed by a non-blank, a "_" run
 * that could open, a backtick run (it looks ahead for its closing run), "<", or a "[" that no later
 * link has shut (a link sets every link opening before it aside, as the outer "[" of "[[Note]]").
 */
function leavesOpen(text: string, base: number, from: number, to: number, elts: readonly InlineElement[], link: number): boolean {
  const re = /[*_~`[<]/g;
  re.lastIndex = from - base;
  let lastLink = -1;
  for (const el of elts) if (el.type === link) lastLink = el.from;
  let e = 0;
  for (let m = re.exec(text); m && m.index < to - base; m = re.exec(text)) {
    const at = m.index + base;
    while (e < elts.length && elts[e].to <= at) e++;
    if (e < elts.length && elts[e].from <= at) {
      re.lastIndex = elts[e].to - base;
      continue;
    }
    const ch = m[0];
    let end = m.index + 1;
    while (end < text.length && text[end] === ch && ch !== "[" && ch !== "<") end++;
    re.lastIndex = end;
    const after = text.slice(end, end + 1);
    const before = m.index > 0 ? text[m.index - 1] : "";
    if (ch === "*" || ch === "~") {
      if (!isBlank(after)) return true;
    } else if (ch === "_") {
      if (!isBlank(after) && !isWordChar(before)) return true;
    } else if (ch !== "[" || before === "!" || at > lastLink) return true;
  }
  return false;
}

/**
 * Cuts the inline elements of [from, to) into chunks at line starts that no element crosses, each
 * about `chunkLength` long, as trees (positions from `from`) with their starts.
 */
function makeChunks(cx: ParserInternals, text: string, base: number, from: number, to: number, elts: InlineElement[], link: number) {
  const chunks: { tree: Tree; from: number }[] = [];
  let start = from;
  let e = 0;
  while (start < to) {
    let end = to;
    let k = e;
    for (let nl = text.indexOf("\n", start + chunkLength - base); nl >= 0 && nl + 1 + base < to; nl = text.indexOf("\n", nl + 1)) {
      const cut = nl + 1 + base;
      while (k < elts.length && elts[k].to <= cut) k++;
      // An element across the line start: try the next line.
      if (k < elts.length && elts[k].from < cut) continue;
      end = cut;
      break;
    }
    while (k < elts.length && elts[k].from < end) k++;
    const mine = elts.slice(e, k);
    const tree = cx.buffer.writeElements(mine, -start).finish(0, end - start);
    chunkTrees.add(tree);
    if (!leavesOpen(text, base, start, end, mine, link)) closedChunks.add(tree);
    chunks.push({ tree, from: start });
    e = k;
    start = end;
  }
  return chunks;
}

/** The old chunked paragraph in `f` that starts (or, with `atEnd`, ends) at `pos`, in new positions. */
function oldParagraph(f: TreeFragment, pos: number, atEnd: boolean): { tree: Tree; from: number } | null {
  let node: ReturnType<Tree["resolve"]> | null = f.tree.resolve(pos + f.offset - (atEnd ? 1 : 0), 1);
  while (node && node.name !== "Paragraph") node = node.parent;
  if (!node || !node.tree || !chunkedParagraphs.has(node.tree)) return null;
  if (atEnd ? node.to !== pos + f.offset : node.from !== pos + f.offset) return null;
  return { tree: node.tree, from: node.from - f.offset };
}

/** The chunks of a chunked paragraph at `from`, in order, through the groups that balance them. */
function chunksOf(tree: Tree, from: number, out: { tree: Tree; from: number }[] = []): { tree: Tree; from: number }[] {
  for (let i = 0; i < tree.children.length; i++) {
    const child = tree.children[i] as Tree;
    if (chunkTrees.has(child)) out.push({ tree: child, from: from + tree.positions[i] });
    else chunksOf(child, from + tree.positions[i], out);
  }
  return out;
}

/** The chunks of the old paragraphs that the paragraph [from, to) can take as they are, before and after its changes. */
function reusableChunks(fragments: readonly TreeFragment[], from: number, to: number) {
  const head: { tree: Tree; from: number }[] = [];
  const tail: { tree: Tree; from: number }[] = [];
  const fa = fragments.find((f) => f.from <= from && from < f.to);
  const oldA = fa && oldParagraph(fa, from, false);
  if (fa && oldA) {
    for (const chunk of chunksOf(oldA.tree, oldA.from)) {
      // Chunks before the change, all closed: nothing in them waits for a mark typed after them.
      if (chunk.from + chunk.tree.length > Math.min(fa.to, to) || !closedChunks.has(chunk.tree)) break;
      head.push(chunk);
    }
  }
  const headEnd = head.length ? head[head.length - 1].from + head[head.length - 1].tree.length : from;
  const fb = fragments.find((f) => f.from < to && to <= f.to);
  const oldB = fb && oldParagraph(fb, to, true);
  if (fb && oldB) {
    for (const chunk of chunksOf(oldB.tree, oldB.from)) {
      // The line break before the chunk is unchanged too, so its first line still starts there.
      if (chunk.from > fb.from && chunk.from >= headEnd) tail.push(chunk);
    }
  }
  return { head, headEnd, tail, tailStart: tail.length ? tail[0].from : to };
}

/** Builds a long top-level paragraph from its chunks, parsing again only the lines that changed. */
function finishChunked(cx: BlockContext, leaf: LeafBlock): boolean {
  const inner = cx as unknown as ParserInternals;
  const text = leaf.content;
  const from = leaf.start;
  const to = from + text.length;
  const fragments = oldTrees.get(cx);
  const types = inner.parser.nodeSet.types;
  const link = types.find((t) => t.name === "Link")!.id;
  let chunks: { tree: Tree; from: number }[] | null = null;
  if (fragments) {
    const { head, headEnd, tail, tailStart } = reusableChunks(fragments, from, to);
    if (head.length || tail.length) {
      const elts = inner.parser.parseInline(text.slice(headEnd - from, tailStart - from), headEnd);
      if (!leavesOpen(text, from, headEnd, tailStart, elts, link)) {
        chunks = [...head, ...makeChunks(inner, text, from, headEnd, tailStart, elts, link), ...tail];
      }
    }
  }
  chunks ??= makeChunks(inner, text, from, from, to, inner.parser.parseInline(text, from), link);
  const type = types.find((t) => t.name === "Paragraph")!;
  const tree = new Tree(
    type,
    chunks.map((c) => c.tree),
    chunks.map((c) => c.from - from),
    to - from,
    // The block's context hash, which the parser would otherwise give a copy of this tree.
    [[NodeProp.contextHash, inner.block.hash]],
    // Grouped, so that walking to a position (the nested-language scan) reads a few children per level.
  ).balance();
  chunkedParagraphs.add(tree);
  inner.addNode(tree, from);
  return true;
}

const chunkingLeaf: LeafBlockParser = {
  nextLine: () => false,
  finish: (cx, leaf) => leaf.content.length >= minChunkedLength && finishChunked(cx, leaf),
};

/** Markdown parser extension: long top-level paragraphs are parsed again around their changes only. */
export const paragraphChunks: MarkdownConfig = {
  parseBlock: [
    {
      name: "ChunkedParagraph",
      // Only a paragraph directly in the document, with no container marks among its lines.
      leaf: (cx, leaf) => (cx.depth === 1 && !hasMarks(leaf) ? chunkingLeaf : null),
    },
  ],
};
