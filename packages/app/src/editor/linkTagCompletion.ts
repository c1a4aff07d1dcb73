import { pickedCompletion, type Completion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import type { EditorView } from "@codemirror/view";
import { editorWorkspace } from "./editorWorkspace";

/** "[[" and what was typed after it, up to the cursor. */
const wikiLinkTrigger = /\[\[([^\]\n]*)$/;
const wikiLinkValid = /^[^\]\n]*$/;
/** "#" at a line start or after a blank or "(", then a tag name so far. */
const tagTrigger = /(?:^|[\s(])#([\p{L}\p{N}_\-/]*)$/u;
const tagValid = /^[\p{L}\p{N}_\-/]*$/u;

/** Writes the title and "]]", swallowing a "]]" that bracket closing already left after the cursor. */
function applyTitle(view: EditorView, completion: Completion, from: number, to: number): void {
  const end = view.state.sliceDoc(to, to + 2) === "]]" ? to + 2 : to;
  const insert = `${completion.label}]]`;
  view.dispatch({
    changes: { from, to: end, insert },
    selection: { anchor: from + insert.length },
    userEvent: "input.complete",
    annotations: pickedCompletion.of(completion),
  });
}

/** Live notes' titles after "[[", and on request the tags of every live note after "#". */
export function linkTagCompletionSource(context: CompletionContext): CompletionResult | null {
  const line = context.state.doc.lineAt(context.pos);
  const before = context.state.sliceDoc(line.from, context.pos);
  const workspace = context.state.facet(editorWorkspace);
  if (!workspace) return null;

  const link = wikiLinkTrigger.exec(before);
  if (link) {
    const live = workspace
      .listNotes()
      .filter((n) => !n.archived)
      .sort((a, b) => b.updatedAt - a.updatedAt);
    if (live.length === 0) return null;
    return {
      from: context.pos - link[1].length,
      options: live.map((n) => ({ label: n.title, type: "text", apply: applyTitle })),
      validFor: wikiLinkValid,
    };
  }

  const tag = tagTrigger.exec(before);
  if (tag && context.explicit) {
    // The search index keeps every note's tags current as notes change; a request reads its list.
    const names = workspace.listLiveTags();
    if (names.length === 0) return null;
    return {
      from: context.pos - tag[1].length,
      options: names.map((name) => ({ label: name, type: "keyword" })),
      validFor: tagValid,
    };
  }
  return null;
}
