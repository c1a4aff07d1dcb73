import type { EditorView } from "@codemirror/view";
import { insideCollapsedToggle, isBlankLine, listItemPattern, type Block } from "./blockModel";

/** The left padding of the editor's lines, read from a drawn line. */
export function linePadding(view: EditorView): number {
  const line = view.contentDOM.querySelector<HTMLElement>(".cm-line");
  return line ? parseFloat(getComputedStyle(line).paddingLeft) || 0 : 0;
}

/**
 * Where a dragged block would go for a pointer at height `y` (from the document's top): the start of the
 * block whose top is nearest, or -1 for the end of the note, with the height of its drop line. A block
 * cannot go inside itself, and folded toggle bodies are neither targets nor part of the note's visible end.
 */
export function nearestDropTarget(view: EditorView, blocks: readonly Block[], dragged: Block, y: number): { target: number; height: number } {
  const state = view.state;
  const doc = state.doc;
  // Folded toggle bodies, once per pick.
  const folded: [number, number][] = [];
  for (const b of blocks) {
    if (b.toggle && insideCollapsedToggle(state, [b], doc.lineAt(b.from).to + 1)) folded.push([doc.lineAt(b.from).to, b.to]);
  }
  const hidden = (pos: number) => folded.some(([from, to]) => pos > from && pos <= to);

  let endHeight = 0;
  let lastTo = -1;
  for (const b of blocks) if (b.to > lastTo && !hidden(b.from)) lastTo = b.to;
  if (lastTo >= 0) endHeight = view.lineBlockAt(lastTo).bottom;
  let best = -1;
  let bestHeight = endHeight;
  let bestDistance = Math.abs(endHeight - y);

  let prevStart = -1;
  for (const b of blocks) {
    if (b.from === prevStart) continue;
    prevStart = b.from;
    if (b.from > dragged.from && b.from <= dragged.to) continue;
    if (hidden(b.from)) continue;
    const line = doc.lineAt(b.from);
    let height = view.lineBlockAt(b.from).top;
    // Above a blank line the drop line stands in the middle of the gap.
    if (line.number > 1 && isBlankLine(doc.line(line.number - 1).text)) {
      const blank = view.lineBlockAt(doc.line(line.number - 1).from);
      height = blank.top + blank.height / 2;
    }
    const distance = Math.abs(height - y);
    if (distance < bestDistance) {
      best = b.from;
      bestHeight = height;
      bestDistance = distance;
    }
  }
  return { target: best, height: bestHeight };
}

/** The drop line's place in the editor: from a list item's text (or the lines' padding) to the right edge. */
export function dropLineStyle(view: EditorView, target: number, height: number): { left: string; width: string; top: string } {
  const doc = view.state.doc;
  const editor = view.dom.getBoundingClientRect();
  const content = view.contentDOM.getBoundingClientRect();
  const padding = linePadding(view);
  let left = content.left + padding;
  if (target !== -1) {
    const line = doc.lineAt(target);
    const m = listItemPattern.exec(line.text);
    const box = m ? view.coordsAtPos(line.from + m[1].length, 1) : null;
    if (box) left = box.left;
  }
  const right = content.right - padding;
  return {
    left: `${left - editor.left}px`,
    width: `${Math.max(40, right - left)}px`,
    top: `${view.documentTop + height - 1 - editor.top}px`,
  };
}
