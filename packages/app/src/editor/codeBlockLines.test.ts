import { EditorState } from "@codemirror/state";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import type { EditorView } from "@codemirror/view";
import { describe, expect, test } from "vitest";
import { codeBlockDecorations } from "./codeBlocks";
import { parseToEnd } from "./testParse";

// A fenced block of 20,000 lines between two paragraphs: lines 1-2 text, 3 the fence, 4-20003 code, 20004 the closing fence.
const doc = ["avant", "", "```js", ...Array.from({ length: 20_000 }, (_, i) => `const v${i} = ${i};`), "```", "après"].join("\n");
const created = EditorState.create({ doc, extensions: markdown({ base: markdownLanguage }) });
parseToEnd(created, created.doc.length);
// The state's own tree is the one its creation reached in its short time slice (nothing on a paused
// machine); the finished parse reaches the decorations through the next state.
const state = created.update({}).state;

/** The line classes and widgets over the given visible lines, as `line:classes` and `widget@line`. */
function decorate(fromLine: number, toLine: number): string[] {
  const view = { state, visibleRanges: [{ from: state.doc.line(fromLine).from, to: state.doc.line(toLine).to }] };
  const out: string[] = [];
  codeBlockDecorations(view as unknown as EditorView).between(0, state.doc.length, (from, _to, deco) => {
    const line = state.doc.lineAt(from).number;
    out.push(deco.spec.widget ? `widget@${line}` : `${line}:${deco.spec.class}`);
  });
  return out;
}

describe("code block lines", () => {
  test.each([
    { name: "the screen inside the block styles its lines only", from: 10_000, to: 10_002, out: ["widget@3", "10000:cm-codeblock", "10001:cm-codeblock", "10002:cm-codeblock"] },
    { name: "the opening fence on screen", from: 1, to: 4, out: ["widget@3", "3:cm-codeblock cm-codeblock-first", "4:cm-codeblock"] },
    { name: "the closing fence on screen", from: 20_003, to: 20_005, out: ["widget@3", "20003:cm-codeblock", "20004:cm-codeblock cm-codeblock-last"] },
  ])("$name", ({ from, to, out }) => {
    expect(decorate(from, to).sort()).toEqual([...out].sort());
  });
});
