import { startCompletion } from "@codemirror/autocomplete";
import type { ChangeDesc, ChangeSpec, EditorState, Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { indentWidth, isBlankLine, listItemPattern, orderedItemPattern, type Block } from "./blockModel";

const bulletPattern = /^[ \t]*[-*+][ \t]/;

/** The number rewrites that make the ordered lists around each position count up again. */
export function renumberChanges(doc: Text, positions: readonly number[]): ChangeSpec[] {
  const changes: { from: number; to: number; insert: string }[] = [];
  const handled = new Set<number>();
  for (const pos of positions) {
    if (!(pos >= 0 && pos <= doc.length)) continue;
    const at = doc.lineAt(pos);
    if (isBlankLine(at.text)) continue;
    let first = at.number;
    while (first > 1 && !isBlankLine(doc.line(first - 1).text)) first--;
    if (handled.has(first)) continue;
    handled.add(first);
    let last = at.number;
    while (last < doc.lines && !isBlankLine(doc.line(last + 1).text)) last++;

    // Each depth of the run starts at the smallest number written at that depth.
    const starts = new Map<number, number>();
    for (let n = first; n <= last; n++) {
      const m = orderedItemPattern.exec(doc.line(n).text);
      if (!m) continue;
      const width = m[1].length;
      const num = Number(m[2]);
      starts.set(width, Math.min(starts.get(width) ?? num, num));
    }
    if (starts.size === 0) continue;

    const counters = new Map<number, number>();
    for (let n = first; n <= last; n++) {
      const line = doc.line(n);
      const width = indentWidth(line.text);
      for (const w of counters.keys()) if (w > width) counters.delete(w);
      const m = orderedItemPattern.exec(line.text);
      if (!m) {
        if (bulletPattern.test(line.text)) counters.delete(width);
        continue;
      }
      const prev = counters.get(width);
      const num = prev === undefined ? starts.get(width)! : prev + 1;
      counters.set(width, num);
      if (num !== Number(m[2])) {
        const from = line.from + m[1].length;
        changes.push({ from, to: from + m[2].length, insert: String(num) });
      }
    }
  }
  return changes;
}

/** Renumbers the ordered lists around each position, in one transaction when anything changes. */
export function renumberOrderedLists(view: EditorView, positions: readonly number[]): void {
  const changes = renumberChanges(view.state.doc, positions);
  if (changes.length > 0) view.dispatch({ changes, userEvent: "move.renumber" });
}

export interface BlockMovePlan {
  changes: ChangeSpec[];
  /** Where the moved text ends, in the new document. */
  cursor: number;
  /** Where the moved text starts and where it was taken from, in the new document. */
  newStart: number;
  removedAt: number;
}

/** Shifts every line of a list item by `shift` columns (removing at most that many leading blanks). */
function reindent(text: string, shift: number): string {
  if (shift === 0) return text;
  return text
    .split("\n")
    .map((line) => {
      if (shift > 0) return " ".repeat(shift) + line;
      const blanks = Math.min(-shift, indentWidth(line));
      return line.slice(blanks);
    })
    .join("\n");
}

/**
 * How moving `block` before the block starting at `target` (or to the end for -1) changes the
 * document; null when the move would change nothing.
 */
export function planBlockMove(state: EditorState, block: Block, target: number): BlockMovePlan | null {
  const doc = state.doc;
  const tight = block.list || block.tight;
  const firstLine = doc.lineAt(block.from);
  let lastNo = doc.lineAt(block.to).number;
  const blockLastNo = lastNo;
  if (!tight) while (lastNo < doc.lines && isBlankLine(doc.line(lastNo + 1).text)) lastNo++;
  const followedByBlank = lastNo > blockLastNo;
  const blankBefore = firstLine.number > 1 && isBlankLine(doc.line(firstLine.number - 1).text);
  const separator = !tight && (followedByBlank || blankBefore);

  let removeFrom = block.from;
  let removeTo: number;
  const lastLine = doc.line(lastNo);
  if (lastLine.to === doc.length) {
    // Taking the last block also takes the blank lines before it, so no empty tail is left.
    removeFrom = 0;
    for (let n = firstLine.number - 1; n >= 1; n--) {
      const line = doc.line(n);
      if (!isBlankLine(line.text)) {
        removeFrom = line.to;
        break;
      }
    }
    removeTo = doc.length;
  } else {
    removeTo = lastLine.to + 1;
  }

  if (target === -1 ? removeTo === doc.length : target === block.from || (target >= removeFrom && target <= removeTo)) {
    return null;
  }
  if (target !== -1 && (target < 0 || target > doc.length)) return null;

  let text = doc.sliceString(block.from, block.to);
  if (block.list) {
    const targetLine = target === -1 ? null : doc.lineAt(target);
    const targetIndent = targetLine && listItemPattern.test(targetLine.text) ? indentWidth(targetLine.text) : 0;
    text = reindent(text, targetIndent - indentWidth(firstLine.text));
  }

  let insertAt: number;
  let insert: string;
  let lead = 0;
  if (target === -1) {
    insertAt = doc.length;
    let lastNonBlank: string | null = null;
    for (let n = doc.lines; n >= 1; n--) {
      const line = doc.line(n);
      if ((line.from >= removeFrom && line.to < removeTo) || isBlankLine(line.text)) continue;
      lastNonBlank = line.text;
      break;
    }
    let prefix = doc.length > 0 && doc.sliceString(doc.length - 1) !== "\n" ? "\n" : "";
    if (!(block.list && lastNonBlank !== null && listItemPattern.test(lastNonBlank))) prefix += "\n";
    lead = prefix.length;
    insert = prefix + text;
  } else {
    insertAt = target;
    insert = text + "\n" + (separator ? "\n" : "");
  }

  const changes = [
    { from: removeFrom, to: removeTo },
    { from: insertAt, insert },
  ];
  const set = state.changes(changes);
  const newStart = set.mapPos(insertAt, -1) + lead;
  return {
    changes,
    cursor: newStart + text.length,
    newStart,
    removedAt: set.mapPos(removeFrom, -1),
  };
}

/**
 * While a block is dragged the note may change under it (another device, another tab, the mirror).
 * The drag keeps its block and drop target mapped through each change, each snapped to the start of
 * its line so that text typed at a line's start cannot leave them in the middle of that line.
 */
export function mapDragPosition(changes: ChangeDesc, doc: Text, pos: number): number {
  return doc.lineAt(changes.mapPos(pos, 1)).from;
}

/** The dragged block through a change; null when the change removed or replaced all of it. */
export function mapDragBlock(changes: ChangeDesc, doc: Text, block: Block): Block | null {
  let covered = false;
  changes.iterChangedRanges((fromA, toA) => {
    if (fromA <= block.from && toA >= block.to) covered = true;
  });
  if (covered) return null;
  const from = mapDragPosition(changes, doc, block.from);
  return { ...block, from, to: Math.max(from, changes.mapPos(block.to, -1)) };
}

/**
 * The dragged block as the model has it now: the block starting where the mapped one starts, of the
 * same kind, nearest its mapped end (text added to its last line meanwhile belongs to it). Null when
 * no block starts there any more (deleted, or merged into another).
 */
export function currentDragBlock(blocks: readonly Block[], mapped: Block): Block | null {
  let best: Block | null = null;
  for (const b of blocks) {
    if (b.from !== mapped.from || b.list !== mapped.list || b.toggle !== mapped.toggle) continue;
    if (!best || Math.abs(b.to - mapped.to) < Math.abs(best.to - mapped.to)) best = b;
  }
  return best;
}

/** Whether a mapped drop target is still one the drag could have picked: the end, or a block start outside the block. */
export function isDropTarget(blocks: readonly Block[], block: Block, target: number): boolean {
  if (target === -1) return true;
  if (target > block.from && target <= block.to) return false;
  return blocks.some((b) => b.from === target);
}

/** Moves a block before the block starting at `target`, or to the end of the note for -1. */
export function moveBlock(view: EditorView, block: Block, target: number): void {
  const plan = planBlockMove(view.state, block, target);
  if (!plan) return;
  view.dispatch({
    changes: plan.changes,
    selection: { anchor: plan.cursor },
    userEvent: "move.drop",
    scrollIntoView: false,
  });
  if (block.list) renumberOrderedLists(view, [plan.newStart, plan.removedAt]);
  view.focus();
}

/** What the "+" beside a block inserts, and where the cursor goes. */
export function planAddBelow(state: EditorState, block: Block): { from: number; insert: string; cursor: number } {
  const doc = state.doc;
  if (block.list) {
    const first = doc.lineAt(block.from).text;
    const m = listItemPattern.exec(first);
    if (m) {
      const ordered = /^(\d+)([.)])$/.exec(m[2]);
      const marker = ordered ? `${Number(ordered[1]) + 1}${ordered[2]}` : m[2];
      const insert = `\n${m[1]}${marker}${m[3] ? " [ ]" : ""} `;
      return { from: block.to, insert, cursor: block.to + insert.length };
    }
  }
  if (block.tight || block.list) return { from: block.to, insert: "\n/", cursor: block.to + 2 };
  const last = doc.lineAt(block.to);
  const endsOpen = last.number === doc.lines || isBlankLine(doc.line(last.number + 1).text);
  return { from: block.to, insert: endsOpen ? "\n\n/" : "\n\n/\n", cursor: block.to + 3 };
}

/** The "+" beside a block: a new list item after an item, else a new line with "/" and the slash menu. */
export function addBlockBelow(view: EditorView, block: Block): void {
  const plan = planAddBelow(view.state, block);
  const listItem = block.list && listItemPattern.test(view.state.doc.lineAt(block.from).text);
  view.dispatch({
    changes: { from: plan.from, insert: plan.insert },
    selection: { anchor: plan.cursor },
    userEvent: "input",
    scrollIntoView: true,
  });
  if (listItem) renumberOrderedLists(view, [view.state.selection.main.head]);
  view.focus();
  if (!listItem) startCompletion(view);
}
