import {
  EditorSelection,
  EditorState,
  Prec,
  StateField,
  type Extension,
  Transaction,
  type Text,
  type TransactionSpec,
} from "@codemirror/state";
import { Decoration, EditorView, keymap, type DecorationSet } from "@codemirror/view";

/** How far down the closing fence of the front matter is looked for. */
const maxFrontmatterLines = 300;

/**
 * End offset of the front matter's closing line, or 0 when the document has none.
 * Line 1 must be exactly "---"; the first of the next lines (up to line 300) whose
 * trimmed text is "---" or "..." closes it.
 */
export function frontmatterEnd(doc: Text): number {
  if (doc.lines < 2 || doc.line(1).text !== "---") return 0;
  const last = Math.min(doc.lines, maxFrontmatterLines);
  for (let n = 2; n <= last; n++) {
    const line = doc.line(n);
    const t = line.text.trim();
    if (t === "---" || t === "...") return line.to;
  }
  return 0;
}

/**
 * End of what the editor hides: the front matter and the blank lines that separate it from the body,
 * so the note's first visible line is its first line of text and no empty line sits above it. The
 * document's last line is never hidden: a note without a body keeps one line to type on.
 */
export function hiddenFrontmatterEnd(doc: Text): number {
  const end = frontmatterEnd(doc);
  if (end === 0) return 0;
  let n = doc.lineAt(end).number;
  while (n + 1 < doc.lines && doc.line(n + 1).text.trim() === "") n++;
  return doc.line(n).to;
}

/** The hidden block: the front matter and its separating blank lines, replaced by nothing. */
export function frontmatterDecorations(doc: Text): DecorationSet {
  const end = hiddenFrontmatterEnd(doc);
  if (end === 0) return Decoration.none;
  return Decoration.set([Decoration.replace({ block: true }).range(0, end)]);
}

export const frontmatterField = StateField.define<DecorationSet>({
  create: (state) => frontmatterDecorations(state.doc),
  update: (deco, tr) => (tr.docChanged ? frontmatterDecorations(tr.state.doc) : deco),
  provide: (f) => [
    EditorView.decorations.from(f),
    EditorView.atomicRanges.of((view) => view.state.field(f)),
  ],
});

/** First position where the user may type: the start of the first line after the hidden block. */
export function bodyStart(doc: Text): number {
  const end = hiddenFrontmatterEnd(doc);
  if (end === 0) return 0;
  return end < doc.length ? end + 1 : end;
}

/** Where a new editor puts its cursor: after the hidden block, never inside or before it. */
export function initialSelection(doc: Text): EditorSelection {
  return EditorSelection.single(bodyStart(doc));
}

function frontmatterText(doc: Text): string | null {
  const end = frontmatterEnd(doc);
  return end === 0 ? null : doc.sliceString(0, end);
}

/**
 * Keeps typing from breaking the hidden front matter:
 * - an empty cursor is never left inside or just after the hidden block (it goes to the body);
 * - an edit made at cursors (no text selected) that would change the front matter or join the
 *   body onto its closing line is dropped; typing when the note holds nothing but front matter
 *   opens a new line for the body first.
 * Deliberate edits over a selection (select-all then type, cut) pass, and so do changes that
 * arrive through the binding, which carry no user event.
 */
const frontmatterGuardFilter = EditorState.transactionFilter.of((tr): TransactionSpec | readonly TransactionSpec[] => {
  const startDoc = tr.startState.doc;
  const oldEnd = frontmatterEnd(startDoc);
  if (tr.docChanged && oldEnd > 0 && isCursorEdit(tr) && tr.changes.touchesRange(0, oldEnd + 1)) {
    const before = startDoc.sliceString(0, oldEnd);
    const after = frontmatterText(tr.newDoc);
    const intact = after === before && (tr.newDoc.length === oldEnd || tr.newDoc.sliceString(oldEnd, oldEnd + 1) === "\n");
    if (!intact) {
      // The redirected insertion puts the cursor on the new body line itself.
      return redirectInsertAtEnd(tr, oldEnd) ?? [];
    }
  }

  const start = bodyStart(tr.newDoc);
  const selection = tr.newSelection;
  if (start === 0 || !selection.ranges.some((r) => r.empty && r.head < start)) return tr;
  const clamped = EditorSelection.create(
    selection.ranges.map((r) => (r.empty && r.head < start ? EditorSelection.cursor(start) : r)),
    selection.mainIndex,
  );
  return [tr, { selection: clamped, sequential: true }];
});

/** A user edit made with nothing selected (typing, Backspace, Delete, line commands). */
function isCursorEdit(tr: Transaction): boolean {
  const ev = tr.annotation(Transaction.userEvent);
  if (!ev || ev === "delete.cut" || ev.startsWith("move.")) return false;
  return tr.startState.selection.ranges.every((r) => r.empty);
}

/** Typing at the very end of a note that holds only front matter: open the body line first. */
function redirectInsertAtEnd(tr: Transaction, end: number): TransactionSpec | null {
  if (!tr.isUserEvent("input") || tr.startState.doc.length !== end) return null;
  let inserted: string | null = null;
  let ok = true;
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, text) => {
    if (fromA !== end || toA !== end || inserted !== null) ok = false;
    inserted = text.toString();
  });
  if (!ok || inserted === null) return null;
  const insert = "\n" + (inserted as string);
  return {
    changes: { from: end, insert },
    selection: EditorSelection.cursor(end + insert.length),
    userEvent: "input",
    scrollIntoView: true,
  };
}

/** Backspace at the top of the body must not join it onto the closing "---". */
const frontmatterBackspace = Prec.highest(
  keymap.of([
    {
      key: "Backspace",
      run: (view) => {
        const start = bodyStart(view.state.doc);
        if (start === 0) return false;
        return view.state.selection.ranges.every((r) => r.empty) && view.state.selection.ranges.some((r) => r.head === start);
      },
    },
  ]),
);

/** Front-matter hiding with the protections that keep it whole while the user types. */
export const frontmatterExtensions: Extension = [frontmatterField, frontmatterGuardFilter, frontmatterBackspace];
