import { NodeProp, NodeType, Tree, TreeFragment, type Input, type PartialParse } from "@lezer/common";
import { markdownLanguage } from "@codemirror/lang-markdown";
import { Language } from "@codemirror/language";
import type { BlockContext, MarkdownConfig } from "@lezer/markdown";
import { gfmMarkdownParser } from "./gfmTables";
import { offerOldTrees, paragraphChunks } from "./paragraphChunks";
import { partitionPoint } from "../util/partitionPoint";

/**
 * Incremental Markdown parsing that costs the size of the change, not of the note.
 *
 * The Markdown parser reuses the previous tree block by block, but it re-adds the reused blocks
 * one at a time wherever it is near the start of the document (it refuses big reused chunks
 * there), so one keystroke in a long note walks every block before it, and after it when the
 * edit is near the top: thousands of nodes, 15 to 50 ms per keystroke at 1 MB.
 *
 * This wrapper takes the unchanged top-level blocks before and after each change whole from the
 * old tree (a handful of subtrees), and runs the real parser only over a window around the
 * change: from the line after the last block that a blank line separates from the change, up to
 * the first line past the change where the new parse stands between top-level blocks exactly
 * where the old tree had a top-level block begin. From there on the old tree's blocks are taken
 * again. Inside the window the parser keeps its own, finer reuse (items of a long list).
 */

/** Top-level blocks that can go on past blank lines: a reused run never ends on one. */
const continuesPastBlank = new Set(["BulletList", "OrderedList", "CodeBlock"]);

interface TopNode {
  from: number;
  to: number;
  /** Null for a packed buffer, whose blocks cannot be told apart (never a run boundary). */
  type: NodeType | null;
}

/** The named top-level nodes of a Markdown tree from the one that ends after `pos`, in order. */
function* topNodesFrom(root: Tree, pos: number): Generator<TopNode> {
  const stack: { tree: Tree; offset: number; i: number }[] = [{ tree: root, offset: 0, i: firstEndingAfter(root, 0, pos) }];
  while (stack.length) {
    const top = stack[stack.length - 1];
    if (top.i >= top.tree.children.length) {
      stack.pop();
      continue;
    }
    const child = top.tree.children[top.i];
    const start = top.offset + top.tree.positions[top.i];
    top.i++;
    if (child instanceof Tree && child.type.isAnonymous) {
      stack.push({ tree: child, offset: start, i: firstEndingAfter(child, start, pos) });
    } else {
      yield { from: start, to: start + child.length, type: child instanceof Tree ? child.type : null };
    }
  }
}

/** Index of the first child of `tree` (at `offset`) that ends after `pos`. */
function firstEndingAfter(tree: Tree, offset: number, pos: number): number {
  return partitionPoint(tree.children.length, (i) => offset + tree.positions[i] + tree.children[i].length <= pos);
}

/** The last named top-level node of `tree` (at `offset`) that ends at or before `pos`. */
function lastEndingBy(tree: Tree, offset: number, pos: number): TopNode | null {
  const i = firstEndingAfter(tree, offset, pos);
  if (i < tree.children.length) {
    // The child that reaches past `pos` may still hold nodes that end before it.
    const child = tree.children[i];
    const start = offset + tree.positions[i];
    if (start < pos && child instanceof Tree && child.type.isAnonymous) {
      const inner = lastEndingBy(child, start, pos);
      if (inner) return inner;
    }
  }
  for (let j = i - 1; j >= 0; j--) {
    const child = tree.children[j];
    const start = offset + tree.positions[j];
    if (child instanceof Tree && child.type.isAnonymous) {
      const inner = lastEndingBy(child, start, start + child.length);
      if (inner) return inner;
    } else {
      return { from: start, to: start + child.length, type: child instanceof Tree ? child.type : null };
    }
  }
  return null;
}

/** The largest subtrees of the old tree that lie inside [from, to] (both on top-level node edges). */
function collectPieces(tree: Tree, offset: number, from: number, to: number, shift: number, out: Piece[]): void {
  for (let i = firstEndingAfter(tree, offset, from); i < tree.children.length; i++) {
    const child = tree.children[i];
    const start = offset + tree.positions[i];
    if (start >= to) break;
    const end = start + child.length;
    if (start >= from && end <= to) out.push({ node: child, pos: start + shift });
    else if (child instanceof Tree && child.type.isAnonymous) collectPieces(child, start, from, to, shift, out);
  }
}

interface Piece {
  node: Tree | Tree["children"][number];
  pos: number;
}

/** A stretch of old top-level blocks taken whole, in new-document positions. */
interface Run {
  from: number;
  to: number;
  pieces: Piece[];
  /** The run goes to the end of a finished parse: nothing is left to parse after it. */
  complete: boolean;
}

const isSpace = (ch: number) => ch === 32 || ch === 9 || ch === 13;

/**
 * Position of the line break before the last wholly blank line in [from, to), or -1 when there
 * is none. A block that ends there cannot be changed by anything typed after it.
 */
function lastBlankLine(input: Input, from: number, to: number): number {
  let blank = false;
  for (let pos = to; pos > from; ) {
    const start = Math.max(from, pos - 512);
    const chunk = input.read(start, pos);
    for (let i = chunk.length - 1; i >= 0; i--) {
      const ch = chunk.charCodeAt(i);
      if (ch === 10) {
        if (blank) return start + i;
        blank = true;
      } else if (!isSpace(ch)) blank = false;
    }
    pos = start;
  }
  return -1;
}

/**
 * A blank line in [from, to) of the input (new positions) that stands between two top-level
 * blocks of `tree` (old positions at `off` from the new ones), the last such one, or `from`.
 * Only the gaps between blocks are read, widened by one character on each side for the line
 * breaks at their edges, so a long block before the change (a code block of thousands of lines)
 * is not read on every keystroke. Any blank line is a safe place to stop taking old blocks; one
 * inside a block would only let that block's predecessor be taken too.
 */
function lastBlankBetweenBlocks(input: Input, tree: Tree, off: number, from: number, to: number): number {
  let end = to;
  while (end > from) {
    const inside = topNodesFrom(tree, end + off).next().value;
    if (inside && inside.from - off < end) end = Math.max(from, inside.from - off);
    const before = lastEndingBy(tree, 0, end + off);
    const start = before ? Math.max(from, before.to - off - 1) : from;
    const blank = lastBlankLine(input, start, Math.min(to, end + 1));
    if (blank >= 0) return blank;
    if (!before) break;
    end = Math.min(end - 1, before.from - off);
  }
  return from;
}

/** Start of the line after the one that `pos` ends (a position just past a line break is one). */
function lineAfter(input: Input, pos: number): number {
  if (pos >= input.length) return input.length;
  if (pos > 0 && input.read(pos - 1, pos) === "\n") return pos;
  for (let at = pos; at < input.length; ) {
    const chunk = input.read(at, Math.min(input.length, at + 512));
    const nl = chunk.indexOf("\n");
    if (nl >= 0) return at + nl + 1;
    at += chunk.length;
  }
  return input.length;
}

/**
 * Start (new positions) of the old top-level block that the change ending `frag` falls in, or 0.
 * The window's fragment before a change starts there: before reusing anything from a fragment
 * that a change cuts, the parser reads it backwards from the change for a blank line, which in a
 * code block of thousands of lines is the whole block up to the change on every keystroke. A
 * fragment starting at that block's first line is only read once the parser is inside the block
 * (items of a long list around the change are still reused); the blocks before it in the window
 * are parsed again, and nothing a blank line separates from the change is in the window.
 */
function blockHoldingEnd(frag: TreeFragment): { from: number; paragraph: boolean } | null {
  if (frag.to <= frag.from) return null;
  const node = topNodesFrom(frag.tree, frag.to - 1 + frag.offset).next().value;
  return node && node.from - frag.offset < frag.to ? { from: node.from - frag.offset, paragraph: node.type?.name === "Paragraph" } : null;
}

/**
 * Whether the old tree's state at the line that starts at `q` can stand for the new one: the line
 * break before it (or the document's start) must be unchanged too. A fragment that starts right
 * after a deletion at a line start (indentation removed) holds old blocks that began past that
 * indentation, an indented code block where the line now starts a table.
 */
function keepsLineStart(f: TreeFragment, q: number): boolean {
  return f.from < q || (f.from === q && q === 0 && !f.openStart);
}

type MakeWindow = (from: number, fragments: readonly TreeFragment[]) => BlockContext;

class SplicedParse implements PartialParse {
  stoppedAt: number | null = null;
  private readonly pieces: Piece[] = [];
  /** Where the next segment starts: a line start at which the parse stands between top-level blocks. */
  private pos = 0;
  /** How far the pieces reach. */
  private covered = 0;
  private window: BlockContext | null = null;
  private windowFrom = 0;
  /** The window may hand over to old blocks only from here on (past the change it covers). */
  private resyncFrom = Infinity;
  private readonly safeEnds = new Map<TreeFragment, number>();

  constructor(
    private readonly input: Input,
    private readonly fragments: readonly TreeFragment[],
    private readonly docType: NodeType,
    private readonly makeWindow: MakeWindow,
    private readonly hashProp: [NodeProp<unknown>, unknown][] | undefined,
  ) {}

  get parsedPos(): number {
    return this.window ? this.window.parsedPos : this.pos;
  }

  stopAt(pos: number): void {
    this.stoppedAt = pos;
    this.window?.stopAt(pos);
  }

  advance(): Tree | null {
    if (!this.window) {
      for (;;) {
        if (this.pos >= this.input.length || (this.stoppedAt !== null && this.pos > this.stoppedAt)) return this.finish();
        const run = this.runAt(this.pos);
        if (!run) break;
        this.take(run);
        if (run.complete) return this.finish();
      }
      this.openWindow(this.pos);
      return null;
    }
    const done = this.window.advance();
    if (done) {
      this.takeWindow(done);
      return this.finish();
    }
    const q = this.window.parsedPos;
    // Past a stop the window finishes at its next step; handing over there would move the stop on.
    if (this.window.depth === 1 && q >= this.resyncFrom && (this.stoppedAt === null || q - 1 <= this.stoppedAt)) {
      const run = this.runAt(q);
      if (run) {
        // Close the window at this line: the old blocks take over from here.
        this.window.stopAt(q - 1);
        let tree: Tree | null = null;
        while (!(tree = this.window.advance()));
        this.takeWindow(tree);
        this.take(run);
        if (run.complete) return this.finish();
      }
    }
    return null;
  }

  /** Old top-level blocks that can be taken whole from the line at `q` (new positions), or null. */
  private runAt(q: number): Run | null {
    const frag = this.fragments.find((f) => keepsLineStart(f, q) && q < f.to && f.tree.type === this.docType);
    if (!frag) return null;
    const off = frag.offset;
    const tree = frag.tree;
    const first = topNodesFrom(tree, q + off).next().value;
    // None left, or the old parse was inside a block at this line: its state there was not this one.
    if (!first || first.from < q + off) return null;
    const limit = (frag.openEnd ? this.safeEnd(frag) : frag.to) + off;
    let last = lastEndingBy(tree, 0, limit);
    const complete = !frag.openEnd && last !== null && last.to === lastEndingBy(tree, 0, tree.length)?.to;
    if (!complete) {
      // A list or an indented code block may go on after the blank line: parse it again.
      while (last && last.from >= first.from && (last.type === null || continuesPastBlank.has(last.type.name))) {
        last = lastEndingBy(tree, 0, last.from);
      }
    }
    if (!last || last.from < first.from) return null;
    const to = last.to - off;
    if (lineAfter(this.input, to) <= q) return null;
    const pieces: Piece[] = [];
    collectPieces(tree, 0, first.from, last.to, -off, pieces);
    return { from: first.from - off, to, pieces, complete };
  }

  /** Where blocks of an open-ended fragment stop being safe to take (new positions). */
  private safeEnd(frag: TreeFragment): number {
    let end = this.safeEnds.get(frag);
    if (end === undefined) {
      end = lastBlankBetweenBlocks(this.input, frag.tree, frag.offset, frag.from, frag.to);
      this.safeEnds.set(frag, end);
    }
    return end;
  }

  private take(run: Run): void {
    this.pieces.push(...run.pieces);
    this.covered = run.to;
    this.pos = run.complete ? this.input.length : lineAfter(this.input, run.to);
  }

  private openWindow(from: number): void {
    const next = this.fragments.find((f) => f.from > from && f.tree.type === this.docType);
    this.resyncFrom = next ? next.from : Infinity;
    // The window may reuse what the parser itself can reuse inside the blocks around the change
    // (a long list), but nothing beyond the old block that spans the change's end: past it the
    // parser would take the rest of the note back one block at a time.
    let until = from;
    if (next) {
      until = next.from;
      for (const node of topNodesFrom(next.tree, next.from + next.offset)) {
        if (node.from < next.from + next.offset) until = Math.max(until, node.to - next.offset);
        break;
      }
    }
    const clipped: TreeFragment[] = [];
    for (const f of this.fragments) {
      if (f.to <= from || f.from >= until) continue;
      const held = f.openEnd && f.tree.type === this.docType ? blockHoldingEnd(f) : null;
      // A paragraph that the change cuts holds nothing the parser could take again (its long
      // paragraphs take their chunks from the old trees themselves); the parser would only read it
      // backwards from the change for a blank line, all of a pasted log on every key.
      if (held?.paragraph) continue;
      let a = Math.max(f.from, from, held ? held.from : 0);
      // The parser's own reuse checks the character before a line, except at the document's start.
      if (a === 0 && f.openStart) a = 1;
      const b = Math.min(f.to, until);
      if (b > a) clipped.push(new TreeFragment(a, b, f.tree, f.offset, f.openStart || a > f.from, f.openEnd || b < f.to));
    }
    this.window = this.makeWindow(from, clipped);
    this.windowFrom = from;
    if (this.stoppedAt !== null) this.window.stopAt(Math.max(this.stoppedAt, from));
  }

  private takeWindow(tree: Tree): void {
    for (let i = 0; i < tree.children.length; i++) this.pieces.push({ node: tree.children[i], pos: tree.positions[i] + this.windowFrom });
    this.covered = this.windowFrom + tree.length;
    this.pos = this.covered;
    this.window = null;
  }

  private finish(): Tree {
    const stopped = this.stoppedAt !== null && this.pos < this.input.length;
    const length = stopped ? Math.min(this.input.length, Math.max(this.covered, this.pos)) : this.input.length;
    const hashProp = this.hashProp;
    return new Tree(
      this.docType,
      this.pieces.map((p) => p.node),
      this.pieces.map((p) => p.pos),
      length,
    ).balance({ makeTree: (children, positions, len) => new Tree(NodeType.none, children, positions, len, hashProp) });
  }
}

/** The document's node type and the context hash that the parser gives top-level blocks. */
function treeFacts(parser: BlockContext["parser"], fragments: readonly TreeFragment[]) {
  const docType = parser.nodeSet.types.find((t) => t.isTop);
  if (!docType) return null;
  for (const f of fragments) {
    if (f.tree.type !== docType || !f.tree.children.length) continue;
    const first = f.tree.children[0];
    const hash = first instanceof Tree ? first.prop(NodeProp.contextHash) : undefined;
    return { docType, hashProp: hash === undefined ? undefined : ([[NodeProp.contextHash, hash]] as [NodeProp<unknown>, unknown][]) };
  }
  return null;
}

/** Markdown parser extension: incremental parses take unchanged top-level blocks whole. */
export const markdownBlockReuse: MarkdownConfig = {
  wrap: (inner, input, fragments, ranges) => {
    const cx = inner as BlockContext;
    // Only a plain parse of a whole document with an old tree of this parser to reuse.
    if (!fragments.length || ranges.length !== 1 || ranges[0].from !== 0 || ranges[0].to !== input.length) return inner;
    if (typeof cx.depth !== "number" || !cx.parser?.nodeSet) return inner;
    const facts = treeFacts(cx.parser, fragments);
    if (!facts) return inner;
    const Context = cx.constructor as new (
      parser: BlockContext["parser"],
      input: Input,
      fragments: readonly TreeFragment[],
      ranges: readonly { from: number; to: number }[],
    ) => BlockContext;
    const makeWindow: MakeWindow = (from, frags) => {
      const window = new Context(cx.parser, input, frags, [{ from, to: input.length }]);
      offerOldTrees(window, fragments);
      return window;
    };
    return new SplicedParse(input, fragments, facts.docType, makeWindow, facts.hashProp);
  },
};

/**
 * The GFM-flavoured Markdown language with whole-block reuse, to pass as `base` to `markdown()`.
 * The reuse must be the parser's innermost wrapper (it works on the block parser itself, under
 * the nesting of code-block languages), which is where a base parser's own wrappers go.
 */
export const reusingMarkdownLanguage = new Language(
  markdownLanguage.data,
  gfmMarkdownParser.configure([markdownBlockReuse, paragraphChunks]),
  [],
  "markdown",
);
