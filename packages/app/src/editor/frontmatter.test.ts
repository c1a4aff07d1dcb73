// @vitest-environment jsdom
import { EditorSelection, Text } from "@codemirror/state";
import { describe, expect, test } from "vitest";

import { frontmatterEnd, hiddenFrontmatterEnd } from "./frontmatter";
import { linkedReplicas, mountEditor, press } from "./testSupport";

const doc = (s: string) => Text.of(s.split("\n"));

describe("front matter detection", () => {
  const long = ["---", ...Array.from({ length: 299 }, (_, i) => `k${i}: v`), "---", "corps"].join("\n");
  test.each([
    ["closed by ---", "---\ntitre: A\n---\ncorps", "---\ntitre: A\n---".length],
    ["closed by ... on line 3", "---\na: 1\n...\ncorps", "---\na: 1\n...".length],
    ["closing line with blanks around", "---\na: 1\n  ---  \nb", "---\na: 1\n  ---  ".length],
    ["trailing blank on line 1", "--- \na: 1\n---\n", 0],
    ["never closed", "---\na: 1\ncorps", 0],
    ["one line only", "---", 0],
    ["not on line 1", "\n---\na: 1\n---", 0],
    ["closing line after line 300", long, 0],
  ])("%s", (_name, text, end) => {
    expect(frontmatterEnd(doc(text))).toBe(end);
  });
});

describe("what the editor hides", () => {
  test.each([
    ["the body right under the fence", "---\na: 1\n---\n# Titre", "---\na: 1\n---"],
    ["blank separating lines go with it", "---\na: 1\n---\n\n  \n# Titre", "---\na: 1\n---\n\n  "],
    ["a body of blank lines keeps its last one to type on", "---\na: 1\n---\n\n\n", "---\na: 1\n---\n\n"],
    ["only front matter", "---\na: 1\n---", "---\na: 1\n---"],
    ["no front matter", "\n# Titre", ""],
  ])("%s", (_name, text, hidden) => {
    expect(hiddenFrontmatterEnd(doc(text))).toBe(hidden.length);
  });

  test("no blank line above the body: the cursor starts on its first text and never goes up into the hidden lines", () => {
    const note = "---\ntitre: A\n---\n\n# Titre\ncorps";
    const { text } = linkedReplicas(note);
    const editor = mountEditor(text);
    const title = note.indexOf("# Titre");
    expect(editor.view.state.selection.main.head).toBe(title);
    for (const pos of [title - 1, note.indexOf("---\n\n") + 4]) {
      editor.view.dispatch({ selection: { anchor: pos }, userEvent: "select" });
      expect(editor.view.state.selection.main.head).toBe(title);
    }
    // Backspace at the top of the body neither joins it to the blank line nor to the fence
    expect(press(editor.view, "Backspace")).toBe(true);
    expect(text.toString()).toBe(note);
    editor.destroy();
  });
});

describe("typing never breaks the front matter", () => {
  const note = "---\ntitre: A\n---\ncorps";
  const body = note.indexOf("corps");

  test("the cursor starts on the body, after the hidden block", () => {
    const { text } = linkedReplicas(note);
    const editor = mountEditor(text);
    expect(editor.view.state.selection.main.head).toBe(body);
    editor.destroy();
  });

  test("Backspace at the top of the body changes nothing; elsewhere it deletes", () => {
    const { text } = linkedReplicas(note);
    const editor = mountEditor(text);
    expect(press(editor.view, "Backspace")).toBe(true);
    expect(text.toString()).toBe(note);
    editor.view.dispatch({ selection: { anchor: body + 2 } });
    press(editor.view, "Backspace");
    expect(text.toString()).toBe("---\ntitre: A\n---\ncrps");
    editor.destroy();
  });

  test("a cursor moved into or just after the hidden block goes back to the body", () => {
    const { text } = linkedReplicas(note);
    const editor = mountEditor(text);
    for (const pos of [0, 5, body - 1]) {
      editor.view.dispatch({ selection: { anchor: pos }, userEvent: "select" });
      expect(editor.view.state.selection.main.head).toBe(body);
    }
    editor.destroy();
  });

  test("a delete at a cursor that would join the body onto the fence is dropped", () => {
    const { text } = linkedReplicas(note);
    const editor = mountEditor(text);
    editor.view.dispatch({ changes: { from: body - 1, to: body }, userEvent: "delete.backward" });
    editor.view.dispatch({ changes: { from: body - 2, to: body - 1, insert: "x" }, userEvent: "input.type" });
    expect(text.toString()).toBe(note);
    editor.destroy();
  });

  test("select-all then typing replaces everything, front matter included", () => {
    const { text } = linkedReplicas(note);
    const editor = mountEditor(text);
    editor.view.dispatch({ selection: EditorSelection.single(0, note.length) });
    editor.view.dispatch({ ...editor.view.state.replaceSelection("neuf"), userEvent: "input.type" });
    expect(text.toString()).toBe("neuf");
    editor.destroy();
  });

  test("typing in a note that holds only front matter opens the body on a new line", () => {
    const only = "---\ntitre: A\n---";
    const { text } = linkedReplicas(only);
    const editor = mountEditor(text);
    expect(editor.view.state.selection.main.head).toBe(only.length);
    for (const key of ["a", "b"]) editor.view.dispatch({ ...editor.view.state.replaceSelection(key), userEvent: "input.type" });
    expect(text.toString()).toBe(only + "\nab");
    editor.destroy();
  });

  test("front matter written from elsewhere moves a cursor out of it", () => {
    const { text, remoteText } = linkedReplicas("corps");
    const editor = mountEditor(text);
    expect(editor.view.state.selection.main.head).toBe(0);
    remoteText.insert(0, "---\na: 1\n---\n");
    expect(editor.view.state.selection.main.head).toBe("---\na: 1\n---\n".length);
    editor.destroy();
  });
});
