import { EditorView } from "@codemirror/view";
import { getNoteContent, getNoteText, touchNote, workspaceDoc } from "../../store";

/** What the assistant works on, fixed when its panel opens. */
export interface AssistantTarget {
  kind: "note" | "selection";
  from: number;
  to: number;
  text: string;
}

export type ApplyMode = "replace" | "below";

/** The editor's selection, or the whole note when nothing is selected (or the note is not open in an editor). */
export function captureTarget(noteId: string, view: EditorView | null): AssistantTarget {
  if (!view) {
    const text = getNoteContent(noteId);
    return { kind: "note", from: 0, to: text.length, text };
  }
  const { state } = view;
  const sel = state.selection.main;
  if (sel.empty) return { kind: "note", from: 0, to: state.doc.length, text: state.doc.toString() };
  return { kind: "selection", from: sel.from, to: sel.to, text: state.sliceDoc(sel.from, sel.to) };
}

/**
 * Puts the answer into the note. The range was captured when the panel opened; the note may have
 * changed since (another device, another tab), so it is only clamped to the current length. Answers
 * false when there was nowhere to write, so the caller keeps the answer on screen.
 */
export function applyAnswer(answer: string, mode: ApplyMode, target: AssistantTarget, noteId: string, view: EditorView | null): boolean {
  const text = answer.trim();
  if (text === "") return false;
  if (view) {
    const length = view.state.doc.length;
    const from = mode === "replace" ? Math.min(target.from, length) : Math.min(target.to, length);
    const to = mode === "replace" ? Math.min(target.to, length) : from;
    const insert = mode === "replace" ? text : `\n\n${text}`;
    const end = from + insert.length;
    view.dispatch({
      changes: { from, to, insert },
      selection: { anchor: end },
      effects: EditorView.scrollIntoView(end),
      userEvent: "input",
    });
    view.focus();
    return true;
  }
  const ytext = getNoteText(noteId);
  if (!ytext) return false;
  workspaceDoc.transact(() => {
    if (mode === "replace") {
      ytext.delete(0, ytext.length);
      ytext.insert(0, text);
    } else {
      ytext.insert(ytext.length, `\n\n${text}`);
    }
    touchNote(noteId);
  });
  return true;
}
