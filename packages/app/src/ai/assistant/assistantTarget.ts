import { EditorView } from "@codemirror/view";
import * as Y from "yjs";
import { frontmatterEnd, getNoteText, touchNote, workspaceDoc } from "../../store";

/**
 * What the assistant works on, fixed when its panel opens: the selection, or the note's body (the
 * properties block at the top is not the note's prose; it is neither sent nor replaced).
 */
export interface AssistantTarget {
  kind: "note" | "selection";
  from: number;
  to: number;
  text: string;
  /**
   * The selection's ends in the note's shared text. The answer streams for a while, during which
   * this device's editor, another device or the mirror may change the note: the ends follow those
   * changes, so the answer lands on the text that was selected and nowhere else.
   */
  ends?: { start: Y.RelativePosition; end: Y.RelativePosition };
}

export type ApplyMode = "replace" | "below";

/** The message shown when the selected text is gone by the time the answer is applied. */
export const selectionGoneMessage =
  "Le texte sélectionné a été supprimé entre-temps (autre appareil ou autre fenêtre) : la réponse n’a pas remplacé la sélection. Copiez-la ou insérez-la en dessous.";

const body = (text: string) => {
  const from = frontmatterEnd(text);
  return { from, to: text.length, text: text.slice(from) };
};

/** The editor's selection, or the note's body when nothing is selected (or the note is not open in an editor). */
export function captureTarget(noteId: string, view: EditorView | null): AssistantTarget {
  const ytext = getNoteText(noteId);
  if (!view) return { kind: "note", ...body(ytext?.toString() ?? "") };
  const { state } = view;
  const sel = state.selection.main;
  if (sel.empty) return { kind: "note", ...body(state.doc.toString()) };
  const target: AssistantTarget = { kind: "selection", from: sel.from, to: sel.to, text: state.sliceDoc(sel.from, sel.to) };
  // The editor is bound to the shared text, so its offsets are the text's.
  if (ytext && ytext.length === state.doc.length) {
    // The start sticks to the selection's first character and the end to its last, so text typed
    // right before or right after the selection stays outside it.
    target.ends = {
      start: Y.createRelativePositionFromTypeIndex(ytext, sel.from, 0),
      end: Y.createRelativePositionFromTypeIndex(ytext, sel.to, -1),
    };
  }
  return target;
}

/** Where the target is now in a text of that length (for the note, its current body). */
function currentRange(target: AssistantTarget, current: string, ytext: Y.Text | null): { from: number; to: number } {
  if (target.kind === "note") return body(current);
  const doc = ytext?.doc;
  if (target.ends && ytext && doc) {
    const start = Y.createAbsolutePositionFromRelativePosition(target.ends.start, doc);
    const end = Y.createAbsolutePositionFromRelativePosition(target.ends.end, doc);
    if (start?.type === ytext && end?.type === ytext) return { from: start.index, to: Math.max(start.index, end.index) };
  }
  return { from: Math.min(target.from, current.length), to: Math.min(target.to, current.length) };
}

/**
 * Puts the answer into the note, at the target as it is now. Answers false when there was nowhere to
 * write, so the caller keeps the answer on screen; throws `selectionGoneMessage` when the selection to
 * replace was deleted meanwhile, rather than writing the answer where it no longer belongs.
 */
export function applyAnswer(answer: string, mode: ApplyMode, target: AssistantTarget, noteId: string, view: EditorView | null): boolean {
  const text = answer.trim();
  if (text === "") return false;
  const ytext = getNoteText(noteId);
  const bound = view !== null && ytext !== null && ytext.length === view.state.doc.length;
  const current = view ? view.state.doc.toString() : (ytext?.toString() ?? "");
  const range = currentRange(target, current, view && !bound ? null : ytext);
  if (mode === "replace" && target.kind === "selection" && range.from >= range.to && target.to > target.from) {
    throw new Error(selectionGoneMessage);
  }
  const from = mode === "replace" ? range.from : range.to;
  const to = mode === "replace" ? range.to : from;
  const insert = mode === "replace" ? text : `\n\n${text}`;
  if (view) {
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
  if (!ytext) return false;
  workspaceDoc.transact(() => {
    if (to > from) ytext.delete(from, to - from);
    ytext.insert(from, insert);
    touchNote(noteId);
  });
  return true;
}
