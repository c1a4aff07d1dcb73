// The live-preview editor against a bare CodeMirror editor with the Markdown language alone, same text, side
// by side in one page, measured alternately: the time from a change (or a jump to the end of the note) to
// the next drawn frame.
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { syntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import * as Y from "yjs";
import { createNoteEditor, type NoteEditorInstance } from "../src/editor/createNoteEditor";
import "../src/editor/editor.css";
import "../src/editor/livePreview.css";
import { sampleNote } from "./editorSample";

const nextFrame = () =>
  new Promise<void>((r) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => r();
      channel.port2.postMessage(0);
    }),
  );
const quantile = (xs: number[], q: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

let ours: NoteEditorInstance | null = null;
let bare: EditorView | null = null;

function mount(text: string): { ours: EditorView; bare: EditorView } {
  ours?.destroy();
  bare?.destroy();
  const doc = new Y.Doc();
  const ytext = doc.getMap<Y.Text>("contents").set("n", new Y.Text(text));
  ours = createNoteEditor({
    parent: document.getElementById("ours")!,
    text: ytext,
    awareness: null,
    live: (window as unknown as { sourceMode?: boolean }).sourceMode !== true,
    touch: () => {},
    links: { onNavigate: () => undefined, onTagClick: () => undefined, resolveTitle: (t) => t },
  });
  bare = new EditorView({
    parent: document.getElementById("bare")!,
    state: EditorState.create({ doc: text, extensions: [markdown({ base: markdownLanguage })] }),
  });
  return { ours: ours.view, bare };
}

const parsedToScreen = (view: EditorView) => syntaxTree(view.state).length >= view.viewport.to;

/** Until the parser has reached the screen, then one more frame (the decorations follow the tree). */
async function untilParsed(view: EditorView): Promise<void> {
  const t0 = performance.now();
  while (!parsedToScreen(view) && performance.now() - t0 < 120_000) await nextFrame();
  await nextFrame();
}

/** From a jump to the end of the note to the frame where the screen there is parsed and decorated. */
async function endOfNote(bytes: number) {
  const text = sampleNote(bytes);
  const times = { ours: 0, bare: 0 };
  for (const which of ["bare", "ours"] as const) {
    const views = mount(text);
    const view = views[which];
    for (let i = 0; i < 10; i++) await nextFrame();
    const t0 = performance.now();
    view.dispatch({ selection: { anchor: 0 }, effects: EditorView.scrollIntoView(view.state.doc.length, { y: "end" }) });
    await untilParsed(view);
    // The live preview has drawn the last screen: its heading marks are in place there.
    if (which === "ours") while (!view.dom.querySelector("[class*=cm-lp-h]") && performance.now() - t0 < 120_000) await nextFrame();
    times[which] = performance.now() - t0;
  }
  return times;
}

/** A line in the middle of the note starting with `prefix`. */
function middleLine(view: EditorView, prefix: string) {
  let line = view.state.doc.lineAt(Math.floor(view.state.doc.length / 2));
  while (!line.text.startsWith(prefix)) line = view.state.doc.line(line.number + 1);
  return line;
}

/** Keystrokes (or Enter) at a line's end in both editors, alternately: to the next frame, p50 and p95 each. */
async function typing(text: string, prefix: string, insert: string, rounds: number) {
  const views = mount(text);
  const samples = { ours: [] as number[], bare: [] as number[] };
  for (const which of ["ours", "bare"] as const) {
    const view = views[which];
    view.dispatch({ selection: { anchor: middleLine(view, prefix).to }, scrollIntoView: true });
    await untilParsed(view);
  }
  for (let i = 0; i < 5; i++) await nextFrame();
  for (let i = 0; i < rounds * 2; i++) {
    const which = i % 2 === 0 ? "ours" : "bare";
    const view = views[which];
    const pos = view.state.selection.main.head;
    const t0 = performance.now();
    view.dispatch({ changes: { from: pos, insert }, selection: { anchor: pos + insert.length }, userEvent: "input.type", scrollIntoView: true });
    await nextFrame();
    samples[which].push(performance.now() - t0);
    await nextFrame();
  }
  const fig = (xs: number[]) => ({ p50: quantile(xs, 0.5), p95: quantile(xs, 0.95) });
  return { ours: fig(samples.ours), bare: fig(samples.bare) };
}

/** A note holding one fenced code block of `lines` lines between two paragraphs. */
function codeBlockNote(lines: number): string {
  return ["Avant le bloc.", "", "```js", ...Array.from({ length: lines }, (_, i) => `const valeur${i} = ${i} * 2; // ligne ${i}`), "```", "", "Après."].join("\n");
}

async function run(rounds: number) {
  return {
    endOfNote: await endOfNote(1_000_000),
    codeBlock: await typing(codeBlockNote(20_000), "const valeur", "a", rounds),
    key100k: await typing(sampleNote(100_000), "Un paragraphe", "a", rounds),
    enter100k: await typing(sampleNote(100_000), "Un paragraphe", "\n", rounds),
    key1m: await typing(sampleNote(1_000_000), "Un paragraphe", "a", rounds),
    enter1m: await typing(sampleNote(1_000_000), "Un paragraphe", "\n", rounds),
  };
}

const cases = { endOfNote: () => endOfNote(1_000_000), codeBlock: (k: number) => typing(codeBlockNote(20_000), "const valeur", "a", k), enter1m: (k: number) => typing(sampleNote(1_000_000), "Un paragraphe", "\n", k), key100k: (k: number) => typing(sampleNote(100_000), "Un paragraphe", "a", k) };
(window as unknown as { bench: unknown }).bench = { run, cases };
(window as unknown as { ready: boolean }).ready = true;
