import { runScopeHandlers, type EditorView } from "@codemirror/view";
import * as Y from "yjs";
import { createNoteEditor, type NoteEditorInstance, type NoteEditorSetup } from "./createNoteEditor";
import { pageEditorWorkspace } from "./pageWorkspace";
import { parseToEnd } from "./testParse";

// jsdom lays nothing out; the editor's measuring only needs these to answer empty boxes.
if (typeof Range !== "undefined" && !Range.prototype.getClientRects) {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
}

/** Origin of updates that arrive from another device in tests, like a sync provider's. */
export const remoteOrigin = { remote: true };

/** Two replicas of one workspace: edits on either reach the other with a non-local origin. */
export function linkedReplicas(initial = "") {
  const local = new Y.Doc();
  const remote = new Y.Doc();
  local.on("update", (u: Uint8Array, origin: unknown) => {
    if (origin !== remoteOrigin) Y.applyUpdate(remote, u, remoteOrigin);
  });
  remote.on("update", (u: Uint8Array, origin: unknown) => {
    if (origin !== remoteOrigin) Y.applyUpdate(local, u, remoteOrigin);
  });
  const text = local.getMap<Y.Text>("contents").set("n1", new Y.Text(initial));
  const remoteText = remote.getMap<Y.Text>("contents").get("n1")!;
  return { local, remote, text, remoteText };
}

export function mountEditor(text: Y.Text, over: Partial<NoteEditorSetup> = {}): NoteEditorInstance {
  const parent = document.createElement("div");
  document.body.append(parent);
  const editor = createNoteEditor({
    parent,
    text,
    awareness: null,
    live: true,
    touch: () => {},
    links: { onNavigate: () => undefined, onTagClick: () => undefined, resolveTitle: (t) => t },
    workspace: pageEditorWorkspace,
    ...over,
  });
  // Parse to the end now, as the editor's background parser would have by the time a user acts.
  parseToEnd(editor.view.state, editor.view.state.doc.length);
  editor.view.dispatch({});
  return editor;
}

/** Types text at the cursor the way the keyboard does (one "input.type" transaction per call). */
export function typeAt(editor: NoteEditorInstance, pos: number, insert: string): void {
  editor.view.dispatch({
    changes: { from: pos, insert },
    selection: { anchor: pos + insert.length },
    userEvent: "input.type",
  });
}

/** Runs a key through the editor's keymaps, like a keydown ("Ctrl-z", "Shift-Tab", "Backspace"). */
export function press(view: EditorView, combo: string): boolean {
  const parts = combo.split("-");
  const key = parts.pop()!;
  const event = new KeyboardEvent("keydown", {
    key,
    ctrlKey: parts.includes("Ctrl"),
    shiftKey: parts.includes("Shift"),
    altKey: parts.includes("Alt"),
    metaKey: parts.includes("Meta"),
    bubbles: true,
    cancelable: true,
  });
  return runScopeHandlers(view, event, "editor");
}
