import { EditorView } from "@codemirror/view";
import * as Y from "yjs";
import { frontmatterEnd, getNoteText, touchNote, workspaceDoc } from "../../store";
import { keepInHistory } from "../../history/historyDb";

/**
 * What the assistant works on, fixed when its panel opens: the selection, or the note's body (the
 * properties block at the top is not the note's prose; it is neither sent nor replaced).
 */
export interface AssistantTarget {
  kind: "note" | "selection";
  from: number;
  to: number;
  /** The text sent with the instruction: the only text a replacement may take the place of. */
  text: string;
  /**
   * The target's ends in the note's shared text. The answer streams for a while, during which this
   * device's editor, another device or the mirror may change the note: the ends follow those changes,
   * so the answer lands on the text that was sent and nowhere else.
   */
  ends?: { start: Y.RelativePosition; end: Y.RelativePosition };
}

export type ApplyMode = "replace" | "below";

/** The message shown when the selected text is gone by the time the answer is applied. */
export const selectionGoneMessage =
  "Le texte sélectionné a été supprimé entre-temps (autre appareil ou autre fenêtre) : la réponse n’a pas remplacé la sélection. Copiez-la ou insérez-la en dessous.";
export const selectionChangedMessage =
  "Le texte sélectionné a été modifié entre-temps (autre appareil ou autre fenêtre) : la réponse n’a pas remplacé la sélection. Copiez-la ou insérez-la en dessous.";
export const noteChangedMessage =
  "Le texte de la note a été modifié entre-temps (autre appareil ou autre fenêtre) : la réponse n’a pas remplacé la note. Copiez-la ou insérez-la en dessous.";
export const historyFailedMessage =
  "Le texte actuel n’a pas pu être enregistré dans l’historique des versions : la réponse ne l’a pas remplacé. Copiez-la ou insérez-la en dessous.";

const body = (text: string) => {
  const from = frontmatterEnd(text);
  return { from, to: text.length, text: text.slice(from) };
};

/** The start sticks to the target's first character and the end to its last: text typed right outside stays outside. */
function endsIn(ytext: Y.Text, from: number, to: number): AssistantTarget["ends"] {
  return {
    start: Y.createRelativePositionFromTypeIndex(ytext, from, 0),
    end: Y.createRelativePositionFromTypeIndex(ytext, to, -1),
  };
}

/** The editor's selection, or the note's body when nothing is selected (or the note is not open in an editor). */
export function captureTarget(noteId: string, view: EditorView | null): AssistantTarget {
  const ytext = getNoteText(noteId);
  // The editor is bound to the shared text, so its offsets are the text's.
  const bound = ytext !== null && (view === null || ytext.length === view.state.doc.length);
  const sel = view?.state.selection.main;
  const target: AssistantTarget =
    view && sel && !sel.empty
      ? { kind: "selection", from: sel.from, to: sel.to, text: view.state.sliceDoc(sel.from, sel.to) }
      : { kind: "note", ...body(view ? view.state.doc.toString() : (ytext?.toString() ?? "")) };
  if (bound && ytext && target.to > target.from) target.ends = endsIn(ytext, target.from, target.to);
  return target;
}

/** Where the target is now in the current text. */
function currentRange(target: AssistantTarget, current: string, ytext: Y.Text | null): { from: number; to: number } {
  const doc = ytext?.doc;
  if (target.ends && ytext && doc) {
    const start = Y.createAbsolutePositionFromRelativePosition(target.ends.start, doc);
    const end = Y.createAbsolutePositionFromRelativePosition(target.ends.end, doc);
    if (start?.type === ytext && end?.type === ytext) return { from: start.index, to: Math.max(start.index, end.index) };
  }
  if (target.kind === "note") return body(current);
  return { from: Math.min(target.from, current.length), to: Math.min(target.to, current.length) };
}

/** What `replace` would take the place of, or the reason it must not: the text sent is gone or changed. */
export function replacementProblem(target: AssistantTarget, now: string): string | null {
  if (now === target.text) return null;
  if (target.kind === "note") return noteChangedMessage;
  return now === "" ? selectionGoneMessage : selectionChangedMessage;
}

interface Located {
  from: number;
  to: number;
  current: string;
  ytext: Y.Text | null;
}

function locate(target: AssistantTarget, noteId: string, view: EditorView | null): Located {
  const ytext = getNoteText(noteId);
  const bound = view !== null && ytext !== null && ytext.length === view.state.doc.length;
  const current = view ? view.state.doc.toString() : (ytext?.toString() ?? "");
  const range = currentRange(target, current, view && !bound ? null : ytext);
  return { ...range, current, ytext };
}

function write(text: string, mode: ApplyMode, target: AssistantTarget, noteId: string, view: EditorView | null): boolean {
  const { from: start, to: end, current, ytext } = locate(target, noteId, view);
  if (mode === "replace") {
    const problem = replacementProblem(target, current.slice(start, end));
    if (problem) throw new Error(problem);
  }
  const from = mode === "replace" ? start : end;
  const to = mode === "replace" ? end : from;
  const insert = mode === "replace" ? text : `\n\n${text}`;
  if (view) {
    const after = from + insert.length;
    view.dispatch({
      changes: { from, to, insert },
      selection: { anchor: after },
      effects: EditorView.scrollIntoView(after),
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

/**
 * Puts the answer into the note, at the target as it is now. A replacement first keeps the note's
 * current text in its version history, and takes the place of the text that was sent only: when that
 * text was deleted or changed meanwhile, or the history could not keep it, it throws the French reason
 * and changes nothing. Answers false when there was nowhere to write, so the caller keeps the answer.
 */
export async function applyAnswer(
  answer: string,
  mode: ApplyMode,
  target: AssistantTarget,
  noteId: string,
  getView: () => EditorView | null,
  keepVersion: (noteId: string, text: string) => Promise<boolean> = keepInHistory,
): Promise<boolean> {
  const text = answer.trim();
  if (text === "") return false;
  if (mode === "replace") {
    const before = locate(target, noteId, getView());
    const problem = replacementProblem(target, before.current.slice(before.from, before.to));
    if (problem) throw new Error(problem);
    if (!(await keepVersion(noteId, before.current))) throw new Error(historyFailedMessage);
  }
  // Asked again: the note may have changed, or its editor closed, while the history was written.
  return write(text, mode, target, noteId, getView());
}
