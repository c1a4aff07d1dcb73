import { EditorState, Transaction, type ChangeSpec, type Text } from "@codemirror/state";

/**
 * The editor's only line separator is "\n" (see the binding), so in a note written with "\r\n" every
 * line ends with a "\r" character that the editor's own commands know nothing of: Enter, list
 * continuation, a paste or a Backspace over a line break would leave bare "\n" or a stray "\r" behind.
 */

/** Whether a note writes its line breaks as "\r\n", judged by its first one. */
export function usesCrlf(doc: Text): boolean {
  return doc.lines > 1 && doc.line(1).text.endsWith("\r");
}

/** One change of a transaction: the replaced text of the old document and the new text's place in the new one. */
export interface LineChange {
  removed: string;
  from: number;
  to: number;
  /** The user's deletion direction, when the change is a deletion by key. */
  direction?: "backward" | "forward";
}

/**
 * The repairs, in `doc`'s coordinates (the document after the changes), that give every line break a
 * change touched the "\r\n" form:
 * - around inserted text, a "\r" before each bare "\n" and a stranded "\r" removed;
 * - a deleted "\n" takes its "\r" with it (lines joined by Backspace or Delete);
 * - a deleted "\r" of a line ending is put back: Backspace deletes the character before it instead,
 *   Delete the "\n" after it, so the key does what it shows.
 */
export function crlfRepairs(doc: Text, changes: readonly LineChange[]): ChangeSpec[] {
  const repairs = new Map<number, ChangeSpec>();
  const at = (pos: number) => (pos >= 0 && pos < doc.length ? doc.sliceString(pos, pos + 1) : "");
  for (const change of changes) {
    if (change.to > change.from) {
      for (let pos = Math.max(0, change.from - 1); pos <= Math.min(doc.length - 1, change.to); pos++) {
        const ch = at(pos);
        if (ch === "\n" && at(pos - 1) !== "\r") repairs.set(pos, { from: pos, insert: "\r" });
        else if (ch === "\r" && at(pos + 1) !== "\n") repairs.set(pos, { from: pos, to: pos + 1 });
      }
      continue;
    }
    if (change.removed === "") continue;
    const pos = change.from;
    if (at(pos - 1) === "\r" && at(pos) !== "\n") {
      repairs.set(pos - 1, { from: pos - 1, to: pos });
    } else if (change.removed.endsWith("\r") && at(pos) === "\n" && at(pos - 1) !== "\r") {
      if (change.removed === "\r" && change.direction === "forward") {
        repairs.set(pos, { from: pos, to: pos + 1 });
      } else if (change.removed === "\r" && change.direction === "backward" && pos > 0) {
        // The character before, or the whole line ending before an empty line.
        const before = at(pos - 1) === "\n" && at(pos - 2) === "\r" ? 2 : 1;
        repairs.set(pos - before, { from: pos - before, to: pos, insert: "\r" });
      } else {
        repairs.set(pos, { from: pos, insert: "\r" });
      }
    }
  }
  return [...repairs.values()];
}

/** Keeps a CRLF note's line endings through the user's own edits; changes from elsewhere pass as they are. */
export const keepCrlfLineEndings = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || tr.annotation(Transaction.userEvent) === undefined || !usesCrlf(tr.startState.doc)) return tr;
  const direction = tr.isUserEvent("delete.backward") ? "backward" : tr.isUserEvent("delete.forward") ? "forward" : undefined;
  const changes: LineChange[] = [];
  tr.changes.iterChanges((fromA, toA, from, to) =>
    changes.push({ removed: tr.startState.doc.sliceString(fromA, toA), from, to, direction }),
  );
  const repairs = crlfRepairs(tr.newDoc, changes);
  return repairs.length === 0 ? tr : [tr, { changes: repairs, sequential: true }];
});
