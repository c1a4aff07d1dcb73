import { Compartment, EditorState, type Extension } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { yCollab } from "y-codemirror.next";
import * as Y from "yjs";
import type { Awareness } from "y-protocols/awareness";

/** Changes closer together than this form one undo step. */
export const undoCaptureMs = 400;

export interface NoteBinding {
  /** The collaboration extension: keeps the editor and the shared text in step, draws remote carets. */
  extension: Extension;
  undoManager: Y.UndoManager;
  /**
   * Binds to another presence (the sync connection started or stopped while the note is open): remote
   * carets show, and this editor's caret is published, without rebuilding the editor or its undo history.
   */
  setAwareness(view: EditorView, awareness: Awareness | null): void;
  /** Drops everything the binding left on the document; call after the view is destroyed. */
  destroy(): void;
}

/**
 * Binds an editor to a note's shared text. Undo covers this editor's own changes and the
 * page's local transactions without an origin (property edits, a mirror replacement);
 * updates applied with an origin (the sync provider, the local database) are never undone.
 */
export function createNoteBinding(text: Y.Text, awareness: Awareness | null): NoteBinding {
  const undoManager = new Y.UndoManager(text, { captureTimeout: undoCaptureMs });
  const collab = new Compartment();
  let current = awareness;
  // Others would otherwise keep seeing this editor's caret after it is gone.
  const withdrawCaret = (from: Awareness | null) => {
    if (from?.getLocalState()?.cursor != null) from.setLocalStateField("cursor", null);
  };
  const extension: Extension = [
    // Yjs counts "\r\n" as two characters; CodeMirror would count it as one line break and
    // offsets would drift apart. With "\n" as the only separator a "\r" stays a character.
    EditorState.lineSeparator.of("\n"),
    collab.of(yCollab(text, awareness, { undoManager })),
  ];
  return {
    extension,
    undoManager,
    setAwareness(view, next) {
      if (next === current) return;
      withdrawCaret(current);
      current = next;
      view.dispatch({ effects: collab.reconfigure(yCollab(text, next, { undoManager })) });
      // The new plugins draw and publish on their first update, not on the one that created them.
      view.dispatch({});
    },
    destroy() {
      undoManager.destroy();
      withdrawCaret(current);
    },
  };
}
