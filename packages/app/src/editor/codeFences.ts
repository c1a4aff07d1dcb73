import { syntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState, Prec, type ChangeSpec, type Extension, type Line } from "@codemirror/state";
import { keymap, type EditorView } from "@codemirror/view";

/**
 * Return inside a fenced code block indents like the code's language; that indentation must stop at the
 * block's end. A fence typed on an indented line (four spaces no longer close a block) is put back at its
 * opener's indentation, and Return after it starts the next line there too, so the code's spaces never
 * reach the closing fence or the text after it.
 */

const fenceLine = /^([ \t]*)(`{3,}|~{3,})/;
const closingLine = /^([ \t]*)(`{3,}|~{3,})[ \t]*$/;

/** The opener's indentation when `line` closes (or, typed there, would close) the fenced block it lies in. */
export function closedFenceIndent(state: EditorState, line: Line): string | null {
  const close = closingLine.exec(line.text);
  if (!close) return null;
  // The outer Markdown tree only: the code's own language tree says nothing about fences.
  for (let node: ReturnType<ReturnType<typeof syntaxTree>["resolve"]> | null = syntaxTree(state).resolve(line.from, 1); node; node = node.parent) {
    if (node.name !== "FencedCode") continue;
    const opener = state.doc.lineAt(node.from);
    if (opener.number >= line.number) return null;
    const open = fenceLine.exec(opener.text);
    if (!open || close[2][0] !== open[2][0] || close[2].length < open[2].length) return null;
    return open[1];
  }
  return null;
}

/** The change that moves a closing fence back to its opener's indentation, or null when it is there. */
export function closingFenceChange(state: EditorState, line: Line): ChangeSpec | null {
  const indent = closedFenceIndent(state, line);
  if (indent === null) return null;
  const current = /^[ \t]*/.exec(line.text)![0];
  return current === indent ? null : { from: line.from, to: line.from + current.length, insert: indent };
}

/** Return at the end of a closing fence: the fence and the new line take the opener's indentation. */
export function newlineAfterClosingFence(view: EditorView): boolean {
  const { state } = view;
  const range = state.selection.main;
  if (state.readOnly || state.selection.ranges.length > 1 || !range.empty) return false;
  const line = state.doc.lineAt(range.head);
  if (range.head !== line.to) return false;
  const indent = closedFenceIndent(state, line);
  if (indent === null) return false;
  const fix = closingFenceChange(state, line);
  const changes = state.changes([...(fix ? [fix] : []), { from: line.to, insert: `\n${indent}` }]);
  view.dispatch({
    changes,
    selection: EditorSelection.cursor(changes.mapPos(line.to, 1)),
    scrollIntoView: true,
    userEvent: "input",
  });
  return true;
}

/** Typing the last character of a fence on an indented line puts the fence at its opener's indentation. */
const fenceTypedIndented = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || !tr.isUserEvent("input.type") || tr.state.selection.ranges.length > 1) return tr;
  const line = tr.state.doc.lineAt(tr.state.selection.main.head);
  const fix = closingFenceChange(tr.state, line);
  return fix ? [tr, { changes: fix, sequential: true }] : tr;
});

export const codeFenceIndentation: Extension = [Prec.high(keymap.of([{ key: "Enter", run: newlineAfterClosingFence }])), fenceTypedIndented];
