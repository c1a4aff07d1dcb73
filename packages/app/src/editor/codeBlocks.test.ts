// @vitest-environment jsdom
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { describe, expect, test } from "vitest";
import { CodeLanguagePickerWidget, codeBlockDecorations } from "./codeBlocks";

const note = ["# Titre", "", "```js", ...Array.from({ length: 40 }, (_, i) => `ligne(${i})`), "```", "texte", "~~~", "seule", "~~~", "", "```py", "x", "```"].join("\n");
const state = EditorState.create({ doc: note, extensions: markdown({ base: markdownLanguage }) });
ensureSyntaxTree(state, note.length, 5000);
const parsed = state.update({}).state;

/** The code blocks of the note as line spans, each line with the classes a full styling gives it. */
function blocksOfNote(): { first: number; last: number; classes: Map<number, string> }[] {
  const blocks: { first: number; last: number; classes: Map<number, string> }[] = [];
  let open: (typeof blocks)[number] | null = null;
  note.split("\n").forEach((text, i) => {
    const n = i + 1;
    if (!open && /^(```|~~~)/.test(text)) {
      open = { first: n, last: n, classes: new Map([[n, "cm-codeblock cm-codeblock-first"]]) };
    } else if (open && /^(```|~~~)\s*$/.test(text)) {
      open.classes.set(n, "cm-codeblock cm-codeblock-last");
      open.last = n;
      blocks.push(open);
      open = null;
    } else if (open) open.classes.set(n, "cm-codeblock");
  });
  return blocks;
}

function drawn(ranges: { from: number; to: number }[]) {
  const view = { state: parsed, visibleRanges: ranges } as unknown as EditorView;
  const lines = new Map<number, string>();
  const pickers: number[] = [];
  for (const c = codeBlockDecorations(view).iter(); c.value; c.next()) {
    const n = parsed.doc.lineAt(c.from).number;
    if (c.value.spec.widget instanceof CodeLanguagePickerWidget) pickers.push(n);
    else {
      expect(lines.has(n), `line ${n} styled twice`).toBe(false);
      lines.set(n, c.value.spec.class);
    }
  }
  return { lines, pickers };
}

describe("code-block lines are styled over the visible ranges only", () => {
  const line = (n: number) => parsed.doc.line(n);
  test.each([
    ["the whole note", [[1, parsed.doc.lines]]],
    ["the middle of the long block", [[10, 20]]],
    ["from inside the long block to past its end", [[30, 47]]],
    ["two ranges cutting one line and skipping lines", [[5, 12], [12, 15], [30, 44]]],
    ["only the last block", [[parsed.doc.lines - 1, parsed.doc.lines]]],
  ])("%s", (_name, spans) => {
    const ranges = spans.map(([a, b]) => ({ from: line(a).from + (a === 12 ? 3 : 0), to: line(b).to - (b === 12 ? 2 : 0) }));
    const { lines, pickers } = drawn(ranges);
    const visible = (n: number) => spans.some(([a, b]) => n >= a && n <= b);
    const inView = blocksOfNote().filter((b) => spans.some(([a, z]) => b.first <= z && b.last >= a));
    // Each block in view has its first line's classes and its picker, even when that line is above the screen.
    const expected = inView.flatMap((b) => [...b.classes].filter(([n]) => visible(n) || n === b.first));
    expect([...lines].sort((a, b) => a[0] - b[0])).toEqual(expected);
    expect(pickers).toEqual(inView.map((b) => b.first));
  });
});
