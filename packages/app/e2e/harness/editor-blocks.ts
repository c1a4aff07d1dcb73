// A note of the real workspace store in the NoteEditor component, with a few other notes for the
// link list and stored images shown from their attachments.
import type { EditorView } from "@codemirror/view";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import { NoteEditor } from "../../src/editor/NoteEditor";
import { createNote, getNoteContent, listAttachments } from "../../src/store";
import "../../src/markdown/workspaceImages";
import "../../src/markdown/markdown.css";

createNote({ title: "Projet Tolvar", content: "# Projet\n\n#projet" });
createNote({ title: "Réunion d'équipe", content: "Ordre du jour #reunion" });

const root = createRoot(document.getElementById("host")!);
let view: EditorView | null = null;
let noteId = "";

const harness = {
  open(content: string, live = true) {
    noteId = createNote({ title: "Essai", content });
    flushSync(() =>
      root.render(createElement(NoteEditor, { key: noteId, noteId, live, onViewReady: (v: EditorView | null) => (view = v) })),
    );
    return noteId;
  },
  text: () => getNoteContent(noteId),
  setCursor(pos: number) {
    view!.dispatch({ selection: { anchor: pos } });
    view!.focus();
  },
  selection: () => ({ ...view!.state.selection.main.toJSON() }),
  attachments: () => listAttachments().map((a) => ({ name: a.name, mime: a.mime, size: a.data.length })),
  view: () => view,
};

(window as unknown as { harness: typeof harness }).harness = harness;
document.documentElement.dataset.ready = "true";
