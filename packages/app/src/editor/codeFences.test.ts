// @vitest-environment jsdom
import "./testSupport";
import { languages } from "@codemirror/language-data";
import { beforeAll, describe, expect, test } from "vitest";
import * as Y from "yjs";
import { mountEditor, press, typeAt } from "./testSupport";
import { parseToEnd } from "./testParse";

// The code's own language indents on Return only once it is loaded, as it is in the window.
beforeAll(async () => {
  await Promise.all(["JavaScript", "Python"].map((name) => languages.find((l) => l.name === name)!.load()));
});

/** Types the steps at the end of the note: "⏎" is the Return key through the keymaps, anything else typed text. */
function typeInto(initial: string, steps: string[]): string {
  const text = new Y.Doc().getMap<Y.Text>("contents").set("n1", new Y.Text(initial));
  const editor = mountEditor(text);
  const { view } = editor;
  view.dispatch({ selection: { anchor: view.state.doc.length } });
  for (const step of steps) {
    if (step === "⏎") expect(press(view, "Enter")).toBe(true);
    else for (const ch of step) typeAt(editor, view.state.selection.main.head, ch);
    parseToEnd(view.state, view.state.doc.length);
  }
  const saved = text.toString();
  expect(saved).toBe(view.state.doc.toString());
  editor.destroy();
  return saved;
}

describe("indentation around fenced code", () => {
  test.each([
    {
      name: "four spaces of code indentation: the fence still closes and the text after starts at the margin",
      initial: "Avant\n\n```js\nfunction f() {",
      steps: ["⏎", "if (x) {", "⏎", "return 1;", "⏎", "```", "⏎", "Après", "⏎", "Encore", "⏎", "```", "⏎", "code"],
      saved: "Avant\n\n```js\nfunction f() {\n  if (x) {\n    return 1;\n```\nAprès\nEncore\n```\ncode",
    },
    {
      name: "two spaces: the fence goes back to the margin and Return does not carry them on",
      initial: "```python\ndef f():",
      steps: ["⏎", "return 1", "⏎", "```", "⏎", "Suite"],
      saved: "```python\ndef f():\n  return 1\n```\nSuite",
    },
    {
      name: "a block inside a list item closes at the item's indentation",
      initial: "- étape\n  ```js\n  if (x) {",
      steps: ["⏎", "go();", "⏎", "```", "⏎", "fin"],
      saved: "- étape\n  ```js\n  if (x) {\n    go();\n  ```\n  fin",
    },
    {
      name: "tildes close a tilde fence",
      initial: "~~~js\nif (x) {",
      steps: ["⏎", "~~~", "⏎", "Après"],
      saved: "~~~js\nif (x) {\n~~~\nAprès",
    },
    {
      name: "a shorter fence inside a longer one is code and keeps its place",
      initial: "````markdown\n* liste",
      steps: ["⏎", "```", "⏎", "x"],
      saved: "````markdown\n* liste\n```\nx",
    },
    {
      name: "inside the block Return keeps indenting like the code",
      initial: "```js\nfunction f() {",
      steps: ["⏎", "return 1;"],
      saved: "```js\nfunction f() {\n  return 1;",
    },
    {
      name: "an indented fence outside any block opens one and is left as typed",
      initial: "Texte\n\n  ",
      steps: ["```"],
      saved: "Texte\n\n  ```",
    },
  ])("$name", ({ initial, steps, saved }) => {
    expect(typeInto(initial, steps)).toBe(saved);
  });
});
