// A note of the real workspace store in the NoteEditor component, with a few other notes for the
// link list and stored images shown from their attachments.
import type { EditorView } from "@codemirror/view";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import { NoteEditor } from "../../src/editor/NoteEditor";
import * as Y from "yjs";
import { createNote, createWorkspace, getNoteContent, installWorkspace, listAttachments, workspaceDbName, workspaceDoc } from "../../src/store";
import { startWorkspaceImages } from "../../src/markdown/workspaceImages";
import "../../src/markdown/markdown.css";

installWorkspace(createWorkspace({ database: workspaceDbName }));
startWorkspaceImages();

createNote({ title: "Projet Tolvar", content: "# Projet\n\n#projet" });
createNote({ title: "Réunion d'équipe", content: "Ordre du jour #reunion" });

const root = createRoot(document.getElementById("host")!);
let view: EditorView | null = null;
let noteId = "";
let pendingRemote: Uint8Array | null = null;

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
  /** An edit made on another device; it reaches this page when delivered (at once unless asked). */
  remoteEdit(at: number, insert: string, deliver = true) {
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(workspaceDoc));
    other.getMap<Y.Text>("contents").get(noteId)!.insert(at, insert);
    pendingRemote = Y.encodeStateAsUpdate(other, Y.encodeStateVector(workspaceDoc));
    if (deliver) harness.deliverRemote();
  },
  deliverRemote() {
    if (pendingRemote) Y.applyUpdate(workspaceDoc, pendingRemote, "remote");
    pendingRemote = null;
  },
};

(window as unknown as { harness: typeof harness }).harness = harness;
document.documentElement.dataset.ready = "true";
