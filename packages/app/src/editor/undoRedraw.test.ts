// @vitest-environment jsdom
import { syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import { IterMode } from "@lezer/common";
import { describe, expect, test, vi } from "vitest";
import { livePreviewField } from "./livePreview";
import { RenderedBlockWidget } from "./renderedBlocks";
import { parseToEnd } from "./testParse";
import { linkedReplicas, mountEditor, press } from "./testSupport";

vi.setConfig({ testTimeout: 60_000 });

const note = "| Nom | Rôle |\n| --- | --- |\n| Ana | Autrice |\n\nFin de la note.\n";

/** The named nodes of the Markdown tree, which the drawing reads. */
function outline(state: EditorState): string[] {
  const out: string[] = [];
  syntaxTree(state).iterate({ mode: IterMode.IgnoreMounts, enter: (n) => void out.push(`${n.name} ${n.from}-${n.to}`) });
  return out;
}

/** The rendered blocks the live preview draws, as kind and range. */
function renderedBlocks(state: EditorState): string[] {
  const out: string[] = [];
  for (const c = state.field(livePreviewField).decorations.iter(); c.value; c.next()) {
    const w = c.value.spec.widget;
    if (w instanceof RenderedBlockWidget) out.push(`${w.kind} ${c.from}-${c.to}`);
  }
  return out;
}

describe("undo after indenting a table's first line", () => {
  // Each Tab its own undo step (keys more than the grouping delay apart), or all of them one step.
  test.each([
    [14, true],
    [14, false],
    [2, true],
    [2, false],
    [5, true],
  ])("%i Tabs then as many undos (separate steps: %s) draw the table again", (tabs, separate) => {
    const { text } = linkedReplicas(note);
    const editor = mountEditor(text);
    const { view } = editor;
    const fresh = mountEditor(linkedReplicas(note).text);
    view.dispatch({ selection: { anchor: 0 } });
    for (let i = 0; i < tabs; i++) {
      if (separate) (editor.binding.undoManager as unknown as { lastChange: number }).lastChange = Date.now() - 10_000;
      press(view, "Tab");
    }
    expect(text.toString()).toBe(" ".repeat(2 * tabs) + note);
    for (let i = 0; i < tabs; i++) press(view, "Ctrl-z");
    expect(text.toString()).toBe(note);
    // What the editor holds now, and after the parser has had all the time it wants.
    expect(outline(view.state)).toEqual(outline(fresh.view.state));
    parseToEnd(view.state);
    view.dispatch({ selection: { anchor: note.indexOf("Fin") } });
    fresh.view.dispatch({ selection: { anchor: note.indexOf("Fin") } });
    expect(outline(view.state)).toEqual(outline(fresh.view.state));
    expect(renderedBlocks(view.state)).toEqual([`table 0-${note.indexOf("\n\n")}`]);
    editor.destroy();
    fresh.destroy();
  });
});
