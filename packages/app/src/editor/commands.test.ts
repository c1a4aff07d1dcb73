// @vitest-environment jsdom
import { EditorSelection } from "@codemirror/state";
import { describe, expect, test } from "vitest";

import { copySelectionAsRichText, stripCodeTools } from "./richCopy";
import { linkedReplicas, mountEditor, press } from "./testSupport";

/** "[" and "]" mark the selection in these fixtures; "|" a cursor. */
function parse(marked: string): { doc: string; anchor: number; head: number } {
  const cursor = marked.indexOf("|");
  if (cursor >= 0) return { doc: marked.replace("|", ""), anchor: cursor, head: cursor };
  const from = marked.indexOf("[");
  const to = marked.indexOf("]") - 1;
  return { doc: marked.replace("[", "").replace("]", ""), anchor: from, head: to };
}

function show(doc: string, from: number, to: number): string {
  return from === to ? doc.slice(0, from) + "|" + doc.slice(from) : doc.slice(0, from) + "[" + doc.slice(from, to) + "]" + doc.slice(to);
}

describe("format keys", () => {
  test.each([
    ["Ctrl-b", "a|b", "a**|**b"],
    ["Ctrl-b", "a**|**b", "a|b"],
    ["Ctrl-b", "un [mot] ici", "un **[mot]** ici"],
    ["Ctrl-b", "un **[mot]** ici", "un [mot] ici"],
    ["Ctrl-b", "un [**mot**] ici", "un **[**mot**]** ici"],
    ["Ctrl-i", "**[gras]**", "*[gras]*"],
    ["Ctrl-Shift-x", "[barré]", "~~[barré]~~"],
    ["Ctrl-Shift-c", "[code]", "`[code]`"],
    ["Ctrl-Shift-c", "`[code]`", "[code]"],
  ])("%s on %j gives %j", (key, before, after) => {
    const { doc, anchor, head } = parse(before);
    const { text } = linkedReplicas(doc);
    const editor = mountEditor(text, { live: false });
    editor.view.dispatch({ selection: { anchor, head } });
    expect(press(editor.view, key)).toBe(true);
    const sel = editor.view.state.selection.main;
    expect(show(text.toString(), sel.from, sel.to)).toBe(after);
    editor.destroy();
  });

  test("every selection range is wrapped, in one undo step", () => {
    const { text } = linkedReplicas("un deux");
    const editor = mountEditor(text, { live: false });
    editor.view.dispatch({ selection: EditorSelection.create([EditorSelection.range(0, 2), EditorSelection.range(3, 7)]) });
    press(editor.view, "Ctrl-b");
    expect(text.toString()).toBe("**un** **deux**");
    press(editor.view, "Ctrl-z");
    expect(text.toString()).toBe("un deux");
    editor.destroy();
  });
});

/** A copy or cut event with a working clipboard, as jsdom has none. */
function clipboardEvent(type: "copy" | "cut") {
  const data = new Map<string, string>();
  const clipboardData = {
    setData: (k: string, v: string) => void data.set(k, v),
    getData: (k: string) => data.get(k) ?? "",
    clearData: () => data.clear(),
  };
  const event = new Event(type, { cancelable: true }) as ClipboardEvent;
  Object.defineProperty(event, "clipboardData", { value: clipboardData });
  return { event, data };
}

describe("copy and cut", () => {
  const note = "Texte **gras**\n\n```js\nconst a = 1;\n```\nfin";

  test("a selection goes out as Markdown text and as HTML without the code tools", () => {
    const { text } = linkedReplicas(note);
    const editor = mountEditor(text, { live: false });
    editor.view.dispatch({ selection: { anchor: 0, head: note.length } });
    const { event, data } = clipboardEvent("copy");
    expect(copySelectionAsRichText(editor.view, event, false)).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    expect(data.get("text/plain")).toBe(note);
    const html = data.get("text/html")!;
    expect(html).toContain("<strong>gras</strong>");
    expect(html).toContain("const");
    expect(html).not.toMatch(/code-tools|code-copy|code-lang|<button/);
    editor.destroy();
  });

  test("an empty selection is left to the editor's own line copy", () => {
    const { text } = linkedReplicas(note);
    const editor = mountEditor(text, { live: false });
    const { event, data } = clipboardEvent("copy");
    expect(copySelectionAsRichText(editor.view, event, false)).toBe(false);
    expect(data.size).toBe(0);
    editor.destroy();
  });

  test("cut of two ranges joins them with a line break and deletes both in one undo step", () => {
    const { text } = linkedReplicas("alpha beta gamma");
    const editor = mountEditor(text, { live: false });
    editor.view.dispatch({ selection: EditorSelection.create([EditorSelection.range(0, 6), EditorSelection.range(11, 16)]) });
    const { event, data } = clipboardEvent("cut");
    expect(copySelectionAsRichText(editor.view, event, true)).toBe(true);
    expect(data.get("text/plain")).toBe("alpha \ngamma");
    expect(text.toString()).toBe("beta ");
    press(editor.view, "Ctrl-z");
    expect(text.toString()).toBe("alpha beta gamma");
    editor.destroy();
  });

  test("the tool strip is cut up to its button and its div, nothing after", () => {
    const html =
      '<div class="code-block"><div class="code-tools"><span class="code-lang">js</span><button class="code-copy"><svg></svg></button></div><pre><code>x</code></pre></div>';
    expect(stripCodeTools(html)).toBe('<div class="code-block"><pre><code>x</code></pre></div>');
  });
});
