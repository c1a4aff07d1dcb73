// @vitest-environment jsdom
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { syntaxTree, syntaxTreeAvailable } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, test, vi } from "vitest";
import { parseToScreen } from "./parseToScreen";
import "./testSupport";

const longNote = Array.from({ length: 400 }, (_, i) => `## Section ${i}\n\nUn paragraphe **gras** et [[lien ${i}]].\n\n- point\n`).join("\n");

/**
 * An editor without the focus on a machine so slow that every clock reading is 5 s later: CodeMirror's
 * background parser spends its whole budget on its first slice and, without the focus, never gets more.
 */
function slowUnfocusedEditor(extensions: typeof parseToScreen[]) {
  let clock = 0;
  vi.spyOn(Date, "now").mockImplementation(() => (clock += 5000));
  return new EditorView({
    parent: document.body,
    state: EditorState.create({ doc: longNote, extensions: [markdown({ base: markdownLanguage }), ...extensions] }),
  });
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

describe("parsing up to the end of the screen", () => {
  test.each([
    ["without it, the parse stops short of the screen's end", [], false],
    ["with it, the tree reaches the screen's end", [parseToScreen], true],
  ])("%s", async (_, extensions, reached) => {
    vi.useFakeTimers();
    const view = slowUnfocusedEditor(extensions);
    // Scrolled to the end, as a reader does, without a click.
    view.dispatch({ effects: EditorView.scrollIntoView(longNote.length) });
    expect(view.viewport.to).toBeGreaterThan(3000);
    for (let round = 0; round < 5000 && !syntaxTreeAvailable(view.state, view.viewport.to); round++) await vi.advanceTimersByTimeAsync(1000);
    expect(syntaxTreeAvailable(view.state, view.viewport.to)).toBe(reached);
    if (reached) expect(syntaxTree(view.state).length).toBeGreaterThanOrEqual(view.viewport.to);
    view.destroy();
  });
});
