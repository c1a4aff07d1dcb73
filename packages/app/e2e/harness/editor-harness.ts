// A note editor bound to one replica of a workspace, with a second in-page replica standing in
// for another device (its edits and its caret arrive the way a sync provider delivers them).
import { EditorView } from "@codemirror/view";
import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { flushSync } from "react-dom";
import { NoteEditor } from "../../src/editor/NoteEditor";
import { createNote, findNoteByTitle, getNoteContent, createWorkspace, installWorkspace, workspaceDbName } from "../../src/store";
import * as awarenessProtocol from "y-protocols/awareness";
import * as Y from "yjs";
import { createNoteEditor, type NoteEditorInstance } from "../../src/editor/createNoteEditor";
import { pageEditorWorkspace } from "../../src/editor/pageWorkspace";
import "../../src/editor/editor.css";
import "../../src/editor/livePreview.css";
import { installCodeCopyHandler } from "../../src/markdown";
import "../../src/markdown/markdown.css";

installWorkspace(createWorkspace({ database: workspaceDbName }));

installCodeCopyHandler();

const remoteOrigin = "remote-device";

function replicate(a: Y.Doc, b: Y.Doc) {
  a.on("update", (u: Uint8Array, origin: unknown) => origin !== remoteOrigin && Y.applyUpdate(b, u, remoteOrigin));
  b.on("update", (u: Uint8Array, origin: unknown) => origin !== remoteOrigin && Y.applyUpdate(a, u, remoteOrigin));
}

function replicateAwareness(a: awarenessProtocol.Awareness, b: awarenessProtocol.Awareness) {
  const forward = (from: awarenessProtocol.Awareness, to: awarenessProtocol.Awareness) =>
    from.on("update", ({ added, updated, removed }: Record<string, number[]>, origin: unknown) => {
      if (origin === remoteOrigin) return;
      const update = awarenessProtocol.encodeAwarenessUpdate(from, [...added, ...updated, ...removed]);
      awarenessProtocol.applyAwarenessUpdate(to, update, remoteOrigin);
    });
  forward(a, b);
  forward(b, a);
}

const local = new Y.Doc();
const remote = new Y.Doc();
replicate(local, remote);
const localAwareness = new awarenessProtocol.Awareness(local);
const remoteAwareness = new awarenessProtocol.Awareness(remote);
localAwareness.setLocalStateField("user", { name: "Moi", color: "#4c8cff" });
replicateAwareness(localAwareness, remoteAwareness);

let editor: NoteEditorInstance | null = null;
let storeRoot: Root | null = null;
let storeView: EditorView | null = null;
const navigations: string[] = [];
const tagClicks: string[] = [];
let touches = 0;
let noteCounter = 0;
let shown: Promise<void> = Promise.resolve();

/**
 * Resolves once the page has reported the editor on screen. CodeMirror follows the scroller only
 * after its own intersection observer has reported, and observers are notified in the order they
 * were made, so a scroll after this is one the editor sees (a user scrolls what is already drawn).
 */
function onScreen(dom: HTMLElement): Promise<void> {
  return new Promise((resolve) => {
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) {
        observer.disconnect();
        resolve();
      }
    });
    observer.observe(dom);
  });
}

const harness = {
  /** Opens a fresh note holding `content` (a new shared text each time, like switching notes). */
  open(content: string, live = true) {
    editor?.destroy();
    storeRoot?.unmount();
    storeRoot = null;
    const id = `n${++noteCounter}`;
    const text = local.getMap<Y.Text>("contents").set(id, new Y.Text(content));
    editor = createNoteEditor({
      parent: document.getElementById("host")!,
      text,
      awareness: localAwareness,
      live,
      touch: () => touches++,
      links: { onNavigate: () => undefined, onTagClick: () => undefined, resolveTitle: (t: string) => t },
      workspace: pageEditorWorkspace,
    });
    editor.view.focus();
    shown = onScreen(editor.view.dom);
    return id;
  },
  /** Resolves once the note opened last is on screen. */
  shown: () => shown,
  /** Opens a note of the real workspace store in the NoteEditor component. */
  openStored(content: string, live = true) {
    editor?.destroy();
    editor = null;
    const id = createNote({ title: "Essai", content });
    storeRoot ??= createRoot(document.getElementById("host")!);
    flushSync(() =>
      storeRoot!.render(
        createElement(NoteEditor, {
          noteId: id,
          live,
          onViewReady: (v: EditorView | null) => (storeView = v),
          onNavigate: (noteId: string) => navigations.push(noteId),
          onTagClick: (tag: string) => tagClicks.push(tag),
        }),
      ),
    );
    return id;
  },
  storedText: (id: string) => getNoteContent(id),
  noteIdByTitle: (title: string) => findNoteByTitle(title)?.id ?? null,
  navigations: () => [...navigations],
  tagClicks: () => [...tagClicks],
  storeView: () => storeView,
  localText: () => local.getMap<Y.Text>("contents").get(`n${noteCounter}`)!.toString(),
  editorText: () => editor!.view.state.doc.toString(),
  remoteText: () => remote.getMap<Y.Text>("contents").get(`n${noteCounter}`)!.toString(),
  remoteInsert(pos: number, s: string) {
    remote.getMap<Y.Text>("contents").get(`n${noteCounter}`)!.insert(pos, s);
  },
  /** The other device's user puts its caret at `pos` in the open note. */
  remoteCaret(pos: number, name = "Camille", color = "#e0637c") {
    const text = remote.getMap<Y.Text>("contents").get(`n${noteCounter}`)!;
    const at = Y.createRelativePositionFromTypeIndex(text, pos);
    remoteAwareness.setLocalStateField("user", { name, color });
    remoteAwareness.setLocalStateField("cursor", { anchor: at, head: at });
  },
  setCursor(pos: number) {
    editor!.view.dispatch({ selection: { anchor: pos } });
    editor!.view.focus();
  },
  selection: () => ({ ...editor!.view.state.selection.main.toJSON() }),
  setLive: (live: boolean) => editor!.setLive(live),
  touches: () => touches,
  view: () => editor!.view,
  EditorView,
};

/** What the suites' functions receive when they run against this page. */
export type EditorHarness = typeof harness;

(window as unknown as { harness: typeof harness }).harness = harness;
document.documentElement.dataset.ready = "true";
