// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import type { NoteEditorInstance } from "./createNoteEditor";
import { linkedReplicas, mountEditor, press, typeAt } from "./testSupport";

let editor: NoteEditorInstance | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

/** Opens `initial` with the cursor at `at` (a position, or "end of line N" as the editor sees it). */
function open(initial: string, at: number | { endOfLine: number }) {
  const replicas = linkedReplicas(initial);
  editor = mountEditor(replicas.text);
  const view = editor.view;
  const pos = typeof at === "number" ? at : view.state.doc.line(at.endOfLine).to;
  view.dispatch({ selection: { anchor: pos } });
  return { view, text: replicas.text, remoteText: replicas.remoteText };
}

describe("a CRLF note keeps its line endings through editing", () => {
  const crlf = "- un\r\ndeux\r\n";
  test.each([
    ["Enter at the end of a list item (after its \\r)", crlf, { endOfLine: 1 }, "Enter", "- un\r\n- \r\ndeux\r\n"],
    ["Enter just before a line's \\r", crlf, 4, "Enter", "- un\r\n- \r\ndeux\r\n"],
    ["Enter inside a line", crlf, 8, "Enter", "- un\r\nde\r\nux\r\n"],
    ["Backspace at a line start joins the lines", crlf, 6, "Backspace", "- undeux\r\n"],
    ["Delete at the end of a line joins the lines", crlf, { endOfLine: 1 }, "Delete", "- undeux\r\n"],
    ["Backspace at the end of a line deletes the last letter", crlf, { endOfLine: 1 }, "Backspace", "- u\r\ndeux\r\n"],
    ["Backspace at the end of an empty line removes the line", "a\r\n\r\nb", { endOfLine: 2 }, "Backspace", "a\r\nb"],
    ["an LF note is left to \\n", "- un\ndeux\n", 4, "Enter", "- un\n- \ndeux\n"],
  ])("%s", (_name, initial, at, key, expected) => {
    const { text } = open(initial, at);
    press(editor!.view, key);
    expect(text.toString()).toBe(expected);
    expect(editor!.view.state.doc.toString()).toBe(expected);
  });

  test("typing at the end of a line and pasting lines keep every line ending whole", () => {
    const { view, text } = open("titre\r\ncorps\r\n", { endOfLine: 1 });
    typeAt(editor!, view.state.selection.main.head, "!");
    expect(text.toString()).toBe("titre!\r\ncorps\r\n");
    // The cursor stays after the typed character, before the line ending.
    typeAt(editor!, view.state.selection.main.head, "?");
    expect(text.toString()).toBe("titre!?\r\ncorps\r\n");
    view.dispatch({ changes: { from: text.length, insert: "a\nb\n" }, userEvent: "input.paste" });
    expect(text.toString()).toBe("titre!?\r\ncorps\r\na\r\nb\r\n");
  });

  test("a change from another device is applied as it came", () => {
    const { text, remoteText } = open("a\r\nb\r\n", 0);
    remoteText.insert(remoteText.length, "c\n");
    expect(text.toString()).toBe("a\r\nb\r\nc\n");
    expect(editor!.view.state.doc.toString()).toBe("a\r\nb\r\nc\n");
  });
});
