import { ensureSyntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import type { Tree } from "@lezer/common";

/**
 * The state's syntax tree parsed up to `upto`, however long that takes. CodeMirror lets one
 * `ensureSyntaxTree` call work for at most half a second whatever timeout it is given, which a busy
 * machine can use up on a long note; each further call goes on from where the last one stopped.
 */
export function parseToEnd(state: EditorState, upto = state.doc.length): Tree {
  const deadline = Date.now() + 600_000;
  for (;;) {
    const tree = ensureSyntaxTree(state, upto, 500);
    if (tree) return tree;
    if (Date.now() > deadline) throw new Error("parse did not finish");
  }
}
