import { EditorState, type Extension } from "@codemirror/state";
import { yCollab } from "y-codemirror.next";
import * as Y from "yjs";
import type { Awareness } from "y-protocols/awareness";

/** Changes closer together than this form one undo step. */
export const undoCaptureMs = 400;

export interface NoteBinding {
  /** The collaboration extension: keeps the editor and the shared text in step, draws remote carets. */
  extension: Extension;
  undoManager: Y.UndoManager;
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
  const extension: Extension = [
    // Yjs counts "\r\n" as two characters; CodeMirror would count it as one line break and
    // offsets would drift apart. With "\n" as the only separator a "\r" stays a character.
    EditorState.lineSeparator.of("\n"),
    yCollab(text, awareness, { undoManager }),
  ];
  return {
    extension,
    undoManager,
    destroy() {
      undoManager.destroy();
      // Others would otherwise keep seeing this editor's caret after it is gone.
      if (awareness?.getLocalState()?.cursor != null) awareness.setLocalStateField("cursor", null);
    },
  };
}
