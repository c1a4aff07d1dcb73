import { Facet, type EditorState } from "@codemirror/state";
import type { NoteRecord } from "../store/records";

/**
 * What the editor's extensions read of the workspace: the notes for link completion, the live tags for
 * tag completion, where a pasted or dropped image is kept. Given to each editor through a facet, so that
 * the extensions import no workspace, search or page global.
 */
export interface EditorWorkspace {
  /** Every note, archived ones included. */
  listNotes(): readonly NoteRecord[];
  /** Every tag of the notes that are not archived, once each. */
  listLiveTags(): readonly string[];
  /** Keeps an image as an attachment; answers the reference the note's Markdown writes for it. */
  storeImageDataUrl(dataUrl: string): string;
}

/** The editor's workspace; the first one given wins. */
export const editorWorkspace = Facet.define<EditorWorkspace, EditorWorkspace | null>({
  combine: (values) => values[0] ?? null,
});

/** The workspace of the editor showing `state`; an editor made without one is a fault of its maker. */
export function workspaceOf(state: EditorState): EditorWorkspace {
  const workspace = state.facet(editorWorkspace);
  if (!workspace) throw new Error("This editor was made without its workspace.");
  return workspace;
}
