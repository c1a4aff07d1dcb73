import { ensureSyntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import { TreeFragment, type PartialParse, type Tree } from "@lezer/common";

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

/** Runs a parse to its end. */
export function finishParse(parse: PartialParse): Tree {
  let tree: Tree | null = null;
  while (!(tree = parse.advance()));
  return tree;
}

/**
 * A random edit of `text`, as a parser sees it: a deletion of up to `maxDelete` characters or one
 * of `pieces` inserted, with the fragments carried over it.
 */
export function randomEdit(text: string, fragments: readonly TreeFragment[], rand: () => number, pieces: readonly string[], maxDelete: number) {
  const from = Math.floor(rand() * (text.length + 1));
  const del = rand() < 0.3 ? Math.min(text.length - from, 1 + Math.floor(rand() * maxDelete)) : 0;
  const insert = del ? "" : pieces[Math.floor(rand() * pieces.length)];
  return {
    text: text.slice(0, from) + insert + text.slice(from + del),
    fragments: TreeFragment.applyChanges(fragments, [{ fromA: from, toA: from + del, fromB: from, toB: from + insert.length }]),
  };
}
