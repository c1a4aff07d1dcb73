// The note editor and a bare CodeMirror editor (the Markdown language alone) on the same text, in
// one page, so that each figure of ours has its reference measured under the same load.
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { syntaxTree, syntaxTreeAvailable } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import * as Y from "yjs";
import { createNoteEditor, type NoteEditorInstance } from "../src/editor/createNoteEditor";
import { pageEditorWorkspace } from "../src/editor/pageWorkspace";
import { createWorkspace, installWorkspace } from "../src/store";
import "../src/editor/editor.css";
import "../src/editor/livePreview.css";
import { sampleNote } from "./editorSample";
import { makeRealisticWorkspace } from "./realisticWorkspace";

installWorkspace(createWorkspace());

type Which = "ours" | "bare";

let ours: NoteEditorInstance | null = null;
let oursText: Y.Text | null = null;
let bare: EditorView | null = null;

const frame = () => new Promise<void>((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
/** Resolves after the frame that follows now has been produced. */
const nextPaint = () =>
  new Promise<number>((ok) =>
    requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => ok(performance.now());
      ch.port2.postMessage(null);
    }),
  );

/**
 * The bare editor in the same box as ours: as tall as its pane, scrolling inside it. Left to grow
 * with its text, it would scroll the page instead, and each of its keys would move the page and
 * with it ours out of view and back, which both editors would then redraw.
 */
const paneBox = EditorView.theme({ "&": { height: "100%" }, ".cm-scroller": { overflow: "auto" } });

const view = (which: Which): EditorView => (which === "ours" ? ours!.view : bare!);

/**
 * A code block of `lines` lines between fences, with a paragraph before and after; `info` is the
 * fence's language word ("js" has its code highlighted inside the block, "" leaves it plain).
 */
function codeNote(lines: number, info: string): string {
  const body: string[] = [];
  for (let i = 0; i < lines; i++) body.push(`  let value${i} = compute(${i}, "texte ${i % 97}") + offset; // ligne ${i}`);
  return "# Code\n\nAvant le bloc.\n\n```" + info + "\n" + body.join("\n") + "\n```\n\nAprès le bloc.\n";
}

/** A pasted log of about `bytes` characters: one line per entry, no blank line, so one paragraph. */
function logNote(bytes: number): string {
  const lines: string[] = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const s = `2026-12-18T05:${String(i % 60).padStart(2, "0")}:07.${String(i % 1000).padStart(3, "0")}Z INFO worker-${i % 8} : requête ${i} traitée en ${(i * 37) % 900} ms *statut* 200 \`/api/notes/${i}\``;
    lines.push(s);
    size += s.length + 1;
  }
  return lines.join("\n") + "\n";
}

/** The realistic generated notes, one after the other, up to about `bytes` characters. */
function realisticNote(bytes: number): string {
  const parts: string[] = [];
  let size = 0;
  for (const note of makeRealisticWorkspace(4000)) {
    if (size >= bytes) break;
    parts.push(note.text);
    size += note.text.length + 2;
  }
  return parts.join("\n\n");
}

function textOf(kind: string, size: number): string {
  if (kind === "code-js") return codeNote(size, "js");
  if (kind === "log") return logNote(size);
  if (kind === "realistic") return realisticNote(size);
  return kind === "code" ? codeNote(size, "") : sampleNote(size);
}

/** Origin of the other device's updates, as a sync provider's. */
const remoteOrigin = { remote: true };
/** The other device: its own replica of our note, and a timer typing into it. */
let remote: { doc: Y.Doc; timer: ReturnType<typeof setInterval> } | null = null;
/** Where the other device types, as a fraction of the note: far from our cursor, in the same block for a log. */
const remoteAt = 0.25;
const remoteEveryMs = 150;

function stopRemote() {
  if (remote) clearInterval(remote.timer);
  remote?.doc.destroy();
  remote = null;
}

/**
 * Another device editing the note while we type: every `remoteEveryMs` a word typed into its replica,
 * which reaches ours as a sync provider's update does; the bare editor gets the same change at the
 * same place as a transaction of its own.
 */
function startRemote(shared: Y.Text) {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, Y.encodeStateAsUpdate(shared.doc!));
  const theirs = doc.getMap<Y.Text>("contents").get("n")!;
  shared.doc!.on("update", (u: Uint8Array, origin: unknown) => {
    if (origin !== remoteOrigin && remote?.doc === doc) Y.applyUpdate(doc, u, remoteOrigin);
  });
  doc.on("update", (u: Uint8Array, origin: unknown) => {
    if (origin !== remoteOrigin) Y.applyUpdate(shared.doc!, u, remoteOrigin);
  });
  let n = 0;
  const timer = setInterval(() => {
    // Into the editor being measured only, so that the other one's share does not count against it.
    const word = `m${n++ % 10} `;
    if (measured === "ours") theirs.insert(Math.floor(theirs.length * remoteAt), word);
    else if (bare) bare.dispatch({ changes: { from: Math.floor(bare.state.doc.length * remoteAt), insert: word } });
  }, remoteEveryMs);
  remote = { doc, timer };
}

function destroy() {
  stopRemote();
  ours?.destroy();
  bare?.destroy();
  ours = null;
  bare = null;
}

function create(which: Which, text: string) {
  if (which === "ours") {
    const doc = new Y.Doc();
    const shared = doc.getMap<Y.Text>("contents").set("n", new Y.Text(text));
    oursText = shared;
    ours = createNoteEditor({
      parent: document.getElementById("ours")!,
      text: shared,
      awareness: null,
      live: true,
      touch: () => {},
      links: { onNavigate: () => undefined, onTagClick: () => undefined, resolveTitle: (t) => t },
      workspace: pageEditorWorkspace,
    });
  } else {
    bare = new EditorView({
      state: EditorState.create({ doc: text, extensions: [markdown({ base: markdownLanguage }), paneBox] }),
      parent: document.getElementById("bare")!,
    });
  }
}

/**
 * Waits until the background parse has gone as far as it goes without new input, the languages
 * nested in code blocks included (the tree's length alone is the outer language's).
 */
async function settle(v: EditorView) {
  const t0 = performance.now();
  const want = () => Math.min(v.state.doc.length, v.viewport.to + 100_000);
  while (!syntaxTreeAvailable(v.state, want()) && performance.now() - t0 < 120_000) await frame();
  for (let i = 0; i < 5; i++) await frame();
}

/** Both editors on the same text, the cursor of each at the end of the line where `mark` starts, past the middle. */
async function setup(kind: string, size: number, mark: string, withRemote = false) {
  destroy();
  const text = textOf(kind, size);
  create("ours", text);
  create("bare", text);
  for (const which of ["ours", "bare"] as Which[]) {
    const v = view(which);
    let line = v.state.doc.lineAt(Math.floor(v.state.doc.length / 2));
    while (!line.text.includes(mark)) line = v.state.doc.line(line.number + 1);
    v.focus();
    v.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
    await settle(v);
  }
  if (withRemote) startRemote(oursText!);
  return { bytes: text.length };
}

let pending: Promise<number> | null = null;
let keyStart = 0;
window.addEventListener(
  "keydown",
  (e) => {
    // The event's own time stamp: when the browser received the key, queueing included.
    keyStart = e.timeStamp;
    pending = nextPaint();
  },
  true,
);

/** The editor that keys go to now. */
let measured: Which = "ours";

/** Gives the focus to one editor, its cursor where it was, before a key is sent. */
async function arm(which: Which) {
  measured = which;
  const v = view(which);
  v.focus();
  for (let i = 0; i < 3; i++) await frame();
  pending = null;
}

/** Milliseconds from the last key's arrival to the next painted frame. */
async function lastKeyToPaint(): Promise<number> {
  const t0 = performance.now();
  while (!pending && performance.now() - t0 < 10_000) await frame();
  const end = await pending!;
  return end - keyStart;
}

/**
 * The synchronous part of one key in an editor: the transaction typing a letter (or Enter's line
 * break) at the cursor and the layout after it, without waiting for a frame.
 */
async function keyWork(which: Which, key: string): Promise<number> {
  measured = which;
  const v = view(which);
  for (let i = 0; i < 2; i++) await frame();
  const pos = v.state.selection.main.head;
  const insert = key === "Enter" ? "\n" : key;
  const t0 = performance.now();
  v.dispatch({ changes: { from: pos, insert }, selection: { anchor: pos + 1 }, userEvent: "input.type", scrollIntoView: true });
  void v.contentDOM.offsetHeight;
  return performance.now() - t0;
}

/**
 * A fresh pair of editors at the top of a long note; each in turn scrolled to its end, timed
 * until that end is drawn: for ours, its live-preview decorations (heading lines) on the screen;
 * for the bare editor, its syntax tree reaching the screen, which is when it could decorate.
 */
async function endDecorated(which: Which, size: number): Promise<number> {
  destroy();
  const text = sampleNote(size);
  create(which, text);
  const v = view(which);
  v.focus();
  await settle(v);
  const t0 = performance.now();
  v.dispatch({ effects: EditorView.scrollIntoView(v.state.doc.length, { y: "end" }) });
  const done = () => {
    if (syntaxTree(v.state).length < v.viewport.to) return false;
    if (which === "bare") return true;
    const lines = v.contentDOM.querySelectorAll(".cm-lp-h2");
    const last = lines[lines.length - 1];
    return !!last && v.posAtDOM(last) > v.state.doc.length - 5000;
  };
  while (!done() && performance.now() - t0 < 120_000) await frame();
  const ms = performance.now() - t0;
  destroy();
  return ms;
}

Object.assign(window, { bench: { setup, arm, lastKeyToPaint, keyWork, endDecorated } });
(window as unknown as { ready: boolean }).ready = true;
