import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { EditorState, Text } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import { frontmatterEnd } from "./frontmatter";
import { isToggleCollapsed, pairToggles } from "./toggles";
import { partitionPoint } from "../util/partitionPoint";

/** A range of whole lines that the block handle can select, move or add after. */
export interface Block {
  /** Start of its first line. */
  from: number;
  /** End of its last line (never a trailing blank line). */
  to: number;
  /** A list item, with its nested items. */
  list: boolean;
  /** A toggle, from its head line to its closing ":::" line. */
  toggle: boolean;
  /** A single line cut out of a multi-line paragraph. */
  tight: boolean;
}

/** Indentation (1), bullet or number marker (2), optional task box (3), then one blank. */
export const listItemPattern = /^([ \t]*)([-*+]|\d+[.)])(?:[ \t]+(\[[ xX]\]))?[ \t]/;
/** Indentation (1), digits (2), delimiter (3), one blank (4). */
export const orderedItemPattern = /^([ \t]*)(\d+)([.)])([ \t])/;

export const isBlankLine = (text: string): boolean => text.trim() === "";
export const indentWidth = (text: string): number => /^[ \t]*/.exec(text)![0].length;

/** How long the block model may make the parser work to reach the end of the note. */
const parseBudgetMs = 150;

/** The line range of [from, to]: a final line break does not count, trailing blank lines are dropped. */
function trimmedRange(doc: Text, from: number, to: number): { from: number; to: number } | null {
  const first = doc.lineAt(from);
  let last = doc.lineAt(to);
  if (last.from === to && last.number > first.number) last = doc.line(last.number - 1);
  while (last.number > first.number && isBlankLine(last.text)) last = doc.line(last.number - 1);
  if (isBlankLine(last.text) && last.number === first.number) return null;
  return { from: first.from, to: last.to };
}

const block = (from: number, to: number, kind: Partial<Block> = {}): Block => ({
  from,
  to,
  list: false,
  toggle: false,
  tight: false,
  ...kind,
});

function pushListItems(doc: Text, list: SyntaxNode, out: Block[]): void {
  for (let item = list.firstChild; item; item = item.nextSibling) {
    if (item.name !== "ListItem") continue;
    const range = trimmedRange(doc, item.from, item.to);
    if (range) out.push(block(range.from, range.to, { list: true }));
    for (let child = item.firstChild; child; child = child.nextSibling) {
      if (child.name === "BulletList" || child.name === "OrderedList") pushListItems(doc, child, out);
    }
  }
}

/**
 * The blocks of a note after its front matter, sorted by start and, for equal starts, outer blocks
 * first: top-level syntax nodes, list items (nested ones too), each line of a multi-line paragraph,
 * toggles, and every other non-blank line on its own.
 */
export function computeBlocks(state: EditorState): Block[] {
  const doc = state.doc;
  const fmEnd = frontmatterEnd(doc);
  const blocks: Block[] = [];

  const toggleLines = new Set<number>();
  const toggles: Block[] = [];
  for (const pair of pairToggles(doc, fmEnd)) {
    toggleLines.add(pair.head);
    toggleLines.add(pair.close);
    toggles.push(block(doc.line(pair.head).from, doc.line(pair.close).to, { toggle: true }));
  }

  const tree = ensureSyntaxTree(state, doc.length, parseBudgetMs) ?? syntaxTree(state);
  for (let node = tree.topNode.firstChild; node; node = node.nextSibling) {
    if (node.to <= fmEnd) continue;
    if (node.name === "BulletList" || node.name === "OrderedList") {
      pushListItems(doc, node, blocks);
      continue;
    }
    const start = fmEnd > 0 ? Math.max(node.from, Math.min(fmEnd + 1, doc.length)) : node.from;
    const range = trimmedRange(doc, start, Math.max(start, node.to));
    if (!range) continue;
    const firstLine = doc.lineAt(range.from).number;
    const lastLine = doc.lineAt(range.to).number;
    let touchesToggle = false;
    for (let n = firstLine; n <= lastLine && !touchesToggle; n++) touchesToggle = toggleLines.has(n);
    if (touchesToggle) continue;
    if (node.name === "Paragraph" && lastLine > firstLine) {
      for (let n = firstLine; n <= lastLine; n++) {
        const line = doc.line(n);
        if (!isBlankLine(line.text)) blocks.push(block(line.from, line.to, { tight: true }));
      }
    } else {
      blocks.push(block(range.from, range.to));
    }
  }
  blocks.push(...toggles);

  // Lines the tree does not cover yet (an unparsed tail) or gave nothing for stay reachable.
  const covered = new Uint8Array(doc.lines + 1);
  for (const b of blocks) {
    const last = doc.lineAt(b.to).number;
    for (let n = doc.lineAt(b.from).number; n <= last; n++) covered[n] = 1;
  }
  for (let n = 1; n <= doc.lines; n++) {
    if (covered[n]) continue;
    const line = doc.line(n);
    if (line.to <= fmEnd && fmEnd > 0) continue;
    const t = line.text.trim();
    if (t === "" || t === ":::") continue;
    blocks.push(block(line.from, line.to, { list: listItemPattern.test(line.text) }));
  }

  return blocks.sort((a, b) => a.from - b.from || b.to - a.to);
}

/** The innermost block holding the position: of those that contain it, the last in the model's order. */
export function blockAtLine(blocks: readonly Block[], pos: number): Block | null {
  // Last block starting at or before the position, then backwards to the first that reaches it.
  const past = partitionPoint(blocks.length, (i) => blocks[i].from <= pos);
  for (let i = past - 1; i >= 0; i--) if (blocks[i].to >= pos) return blocks[i];
  return null;
}

/** True when a folded toggle hides the position (past the end of its head line). */
export function insideCollapsedToggle(state: EditorState, blocks: readonly Block[], pos: number): boolean {
  for (const b of blocks) {
    if (b.from > pos) break;
    if (!b.toggle || pos > b.to) continue;
    if (pos > state.doc.lineAt(b.from).to && isToggleCollapsed(state, b.from)) return true;
  }
  return false;
}
