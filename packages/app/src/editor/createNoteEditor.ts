import type { CompletionSource } from "@codemirror/autocomplete";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { Awareness } from "y-protocols/awareness";
import type * as Y from "yjs";
import { createNoteBinding, type NoteBinding } from "./binding";
import { livePreviewCompartment, noteEditorExtensions } from "./extensions";
import { initialSelection } from "./frontmatter";
import type { LinkClickCallbacks } from "./linkClicks";
import { livePreviewExtensions } from "./livePreview";
import { installTableCellListeners } from "./tableCells";
import { editorWorkspace, type EditorWorkspace } from "./editorWorkspace";

export interface NoteEditorSetup {
  parent: HTMLElement;
  text: Y.Text;
  awareness: Awareness | null;
  live: boolean;
  /** Sets the note's `updatedAt`; called 1200 ms after the last change. */
  touch: () => void;
  links: LinkClickCallbacks;
  /** What the editor's extensions read of the workspace (its notes, its tags, where images go). */
  workspace: EditorWorkspace;
  completionSources?: readonly CompletionSource[];
  /** Told of a fault the editor caught in one of its plugins or listeners (it goes on without that one). */
  onFault?: (error: unknown) => void;
}

export interface NoteEditorInstance {
  view: EditorView;
  binding: NoteBinding;
  /** Switches between live preview and source in place: document, selection and undo stay. */
  setLive(live: boolean): void;
  /** Follows the sync connection's presence, started or stopped while the editor is open. */
  setAwareness(awareness: Awareness | null): void;
  /** Destroys the view (dropping a pending touch), then the binding's undo manager. */
  destroy(): void;
}

/** Builds an editor bound to a note's shared text inside `parent`. */
export function createNoteEditor(setup: NoteEditorSetup): NoteEditorInstance {
  installTableCellListeners();
  const binding = createNoteBinding(setup.text, setup.awareness);
  const extensions = noteEditorExtensions({
    binding,
    live: setup.live,
    touch: setup.touch,
    links: setup.links,
    completionSources: setup.completionSources,
  });
  // The binding makes "\n" the only line break, so the document splits like the shared text.
  const onFault = setup.onFault;
  const sink = onFault ? [EditorView.exceptionSink.of((error: unknown) => onFault(error))] : [];
  const created = EditorState.create({
    doc: setup.text.toString(),
    extensions: [sink, editorWorkspace.of(setup.workspace), extensions],
  });
  const state = created.update({ selection: initialSelection(created.doc) }).state;
  const view = new EditorView({ state, parent: setup.parent });
  let destroyed = false;
  let live = setup.live;
  return {
    view,
    binding,
    setLive(next) {
      if (destroyed || next === live) return;
      live = next;
      view.dispatch({ effects: livePreviewCompartment.reconfigure(live ? livePreviewExtensions : []) });
    },
    setAwareness(awareness) {
      if (!destroyed) binding.setAwareness(view, awareness);
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      view.destroy();
      binding.destroy();
    },
  };
}
