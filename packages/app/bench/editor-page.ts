// Keystroke and cursor-move costs of a live-preview editor bound to a shared text, in the page.
import { insertNewlineAndIndent } from "@codemirror/commands";
import { insertNewlineContinueMarkup } from "@codemirror/lang-markdown";
import { syntaxTree } from "@codemirror/language";
import * as Y from "yjs";
import { createNoteEditor, type NoteEditorInstance } from "../src/editor/createNoteEditor";
import { pageEditorWorkspace } from "../src/editor/pageWorkspace";
import { createWorkspace, installWorkspace } from "../src/store";
import "../src/editor/editor.css";
import "../src/editor/livePreview.css";
import { sampleNote } from "./editorSample";

installWorkspace(createWorkspace());

function quantile(samples: number[], q: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
}

const frame = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));

let editor: NoteEditorInstance | null = null;

async function measure(bytes: number, rounds: number, live = true) {
  editor?.destroy();
  const doc = new Y.Doc();
  const text = doc.getMap<Y.Text>("contents").set("n", new Y.Text(sampleNote(bytes)));
  editor = createNoteEditor({
    parent: document.getElementById("host")!,
    text,
    awareness: null,
    live,
    touch: () => {},
    links: { onNavigate: () => undefined, onTagClick: () => undefined, resolveTitle: (t) => t },
      workspace: pageEditorWorkspace,
  });
  const view = editor.view;
  // Work in the middle of the note, on a paragraph line, once the parser has settled there.
  const middle = view.state.doc.lineAt(Math.floor(view.state.doc.length / 2));
  let line = middle;
  while (!line.text.startsWith("Un paragraphe")) line = view.state.doc.line(line.number + 1);
  view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
  for (let i = 0; i < 20; i++) await frame();
  // The background parse has to reach the screen first; until it does, each keystroke spends
  // the language's synchronous parse budget catching up. That one-off wait is reported apart.
  const t0 = performance.now();
  while (syntaxTree(view.state).length < view.viewport.to && performance.now() - t0 < 60_000) await frame();
  const settleMs = performance.now() - t0;
  for (let i = 0; i < 5; i++) await frame();

  const keys: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const pos = view.state.selection.main.head;
    const t0 = performance.now();
    view.dispatch({ changes: { from: pos, insert: "a" }, selection: { anchor: pos + 1 }, userEvent: "input.type" });
    void view.contentDOM.offsetHeight; // layout included
    keys.push(performance.now() - t0);
    await frame();
  }

  const enters: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    // What Enter runs: the Markdown keymap's command, the default one when it declines.
    if (!insertNewlineContinueMarkup(view)) insertNewlineAndIndent(view);
    void view.contentDOM.offsetHeight;
    enters.push(performance.now() - t0);
    await frame();
  }

  const moves: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const head = view.state.selection.main.head;
    const cur = view.state.doc.lineAt(head);
    const next = cur.number < view.state.doc.lines ? view.state.doc.line(cur.number + (i % 2 ? -1 : 1)) : cur;
    const t0 = performance.now();
    view.dispatch({ selection: { anchor: Math.min(next.to, next.from + 3) }, userEvent: "select", scrollIntoView: true });
    void view.contentDOM.offsetHeight;
    moves.push(performance.now() - t0);
    await frame();
  }
  return {
    bytes: view.state.doc.length,
    settleMs,
    keyMedian: quantile(keys, 0.5),
    keyP95: quantile(keys, 0.95),
    enterMedian: quantile(enters, 0.5),
    enterP95: quantile(enters, 0.95),
    moveMedian: quantile(moves, 0.5),
    moveP95: quantile(moves, 0.95),
  };
}

(window as unknown as { bench: unknown }).bench = { measure };
(window as unknown as { ready: boolean }).ready = true;
