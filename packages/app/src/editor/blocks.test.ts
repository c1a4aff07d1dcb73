// @vitest-environment jsdom
import { EditorState } from "@codemirror/state";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { afterEach, describe, expect, test, vi } from "vitest";
import { codeLanguageChoices, fenceLanguage } from "./codeBlocks";
import { buildLivePreviewDecorations, findRenderableBlocks } from "./livePreview";
import { RenderedBlockWidget } from "./renderedBlocks";
import { clearCellSelection, getTableCellSelection, installTableCellListeners, selectCellRange } from "./tableCells";
import { linkedReplicas, mountEditor } from "./testSupport";
import { parseToEnd } from "./testParse";

// Building editors in jsdom is slow while the whole suite runs in parallel.
vi.setConfig({ testTimeout: 30_000 });

function parsed(doc: string, cursor: number): EditorState {
  return fullyParsed(EditorState.create({ doc, selection: { anchor: cursor }, extensions: markdown({ base: markdownLanguage }) }));
}

/** The state with its syntax tree parsed to the end (an empty update takes the finished tree in). */
function fullyParsed(state: EditorState): EditorState {
  parseToEnd(state, state.doc.length);
  return state.update({}).state;
}

describe("which blocks are rendered", () => {
  const note = ["# Titre", "", "| a | b |", "| - | - |", "| 1 | 2 |", "", "```js", "x()", "```", "", "- ```", "  y", "  ```", "fin"].join("\n");
  const at = (s: string) => note.indexOf(s);
  const rendered = (cursor: number) =>
    [...iter(buildLivePreviewDecorations(parsed(note, cursor)).decorations)].map((w) => `${w.kind}:${w.source.split("\n")[0]}`);
  function* iter(set: ReturnType<typeof buildLivePreviewDecorations>["decorations"]) {
    for (const c = set.iter(); c.value; c.next()) yield c.value.spec.widget as RenderedBlockWidget;
  }

  test("tables and top-level fences are found, a fence after a list marker is not", () => {
    const blocks = findRenderableBlocks(parsed(note, 0));
    expect(blocks.map((b) => [b.kind, b.fromLine, b.toLine])).toEqual([
      ["table", 3, 5],
      ["code", 7, 9],
    ]);
  });

  test.each([
    ["cursor on the heading", at("Titre"), ["table:| a | b |", "code:```js"]],
    ["cursor on the table's last row", at("| 1"), ["code:```js"]],
    ["cursor on the closing fence", at("```\n\n- "), ["table:| a | b |"]],
    ["cursor on the code line", at("x()"), ["table:| a | b |"]],
  ])("%s", (_name, cursor, expected) => {
    expect(rendered(cursor)).toEqual(expected);
  });

  test("a selection reveals nothing, two cursors reveal both blocks", () => {
    const range = fullyParsed(
      EditorState.create({ doc: note, selection: { anchor: at("| 1"), head: at("x()") }, extensions: markdown({ base: markdownLanguage }) }),
    );
    expect(buildLivePreviewDecorations(range).decorations.size).toBe(2);
  });

  test("unchanged blocks compare equal, so their elements are kept", () => {
    expect(new RenderedBlockWidget("| a |", "table").eq(new RenderedBlockWidget("| a |", "table"))).toBe(true);
    expect(new RenderedBlockWidget("| a |", "table").eq(new RenderedBlockWidget("| a |", "code"))).toBe(false);
  });
});

describe("code-language picker", () => {
  test.each([
    ["```js title=a.js", "js", 3, 5],
    ["  ~~~~python", "python", 6, 12],
    ["```", "", 3, 3],
    ["````c++`x", "c++", 4, 7],
    ["pas une clôture", "", 15, 15],
  ])("%j has the word %j at %i..%i", (line, word, start, end) => {
    expect(fenceLanguage(line)).toEqual({ word, start, end });
  });

  function pickerOn(doc: string) {
    const { text } = linkedReplicas(doc);
    const editor = mountEditor(text, { live: false });
    const select = editor.view.dom.querySelector<HTMLSelectElement>(".cm-lang-select");
    return { text, editor, select: select! };
  }

  test("an unknown word is offered after the 23 choices, selected; choosing Python keeps the rest", () => {
    const { text, editor, select } = pickerOn("avant\n```bidule titre\ncode\n```");
    expect(select.title).toBe("Langage du bloc de code");
    expect(select.options.length).toBe(codeLanguageChoices.length + 1);
    expect(codeLanguageChoices.length).toBe(23);
    expect(select.options[23].value).toBe("bidule");
    expect(select.value).toBe("bidule");
    select.value = "python";
    select.dispatchEvent(new Event("change"));
    expect(text.toString()).toBe("avant\n```python titre\ncode\n```");
    editor.destroy();
  });

  test("Texte brut removes the word and leaves the fence", () => {
    const { text, editor, select } = pickerOn("```python\nx\n```");
    expect(select.options.length).toBe(23);
    select.value = "";
    select.dispatchEvent(new Event("change"));
    expect(text.toString()).toBe("```\nx\n```");
    editor.destroy();
  });

  test("code lines carry first, middle and last classes in source mode", () => {
    const { editor } = pickerOn("```js\na\nb\n```\ntexte");
    const classes = [...editor.view.contentDOM.querySelectorAll(".cm-line")].map((l) =>
      [...l.classList].filter((c) => c.startsWith("cm-codeblock")).join(" "),
    );
    expect(classes).toEqual(["cm-codeblock cm-codeblock-first", "cm-codeblock", "cm-codeblock", "cm-codeblock cm-codeblock-last", ""]);
    editor.destroy();
  });
});

describe("table cell selection", () => {
  afterEach(() => clearCellSelection());

  function table() {
    const block = document.createElement("div");
    block.innerHTML =
      "<table><thead><tr><th>Nom</th><th>Rôle</th><th>Ville</th></tr></thead><tbody>" +
      "<tr><td>Ana</td><td>dév | front</td><td>Lyon</td></tr>" +
      "<tr><td><b>Bo</b></td><td>chef</td><td>Nantes</td></tr>" +
      "<tr><td>Cy</td><td>ops</td><td>Brest</td></tr></tbody></table>";
    document.body.append(block);
    const t = block.querySelector("table")!;
    const cell = (r: number, c: number) => t.rows[r].cells[c];
    return { block, t, cell };
  }

  test("rows 2 and 3 of columns 1 and 2 copy as a table with the first row as header", () => {
    const { block, t, cell } = table();
    selectCellRange(block, t, cell(2, 1), cell(1, 0));
    const sel = getTableCellSelection()!;
    expect(sel.text).toBe(["| Nom | Rôle |", "| --- | --- |", "| Ana | dév \\| front |", "| Bo | chef |"].join("\n"));
    expect(sel.html).toBe(
      "<table><thead><tr><th>Nom</th><th>Rôle</th></tr></thead><tbody><tr><td>Ana</td><td>dév | front</td></tr><tr><td><b>Bo</b></td><td>chef</td></tr></tbody></table>",
    );
    expect(block.querySelectorAll(".is-cell-selected").length).toBe(4);
    expect(block.classList.contains("has-cell-selection")).toBe(true);
    expect(document.documentElement.classList.contains("cell-select-mode")).toBe(true);
  });

  test("a range that includes the header row does not repeat it", () => {
    const { block, t, cell } = table();
    selectCellRange(block, t, cell(0, 2), cell(1, 2));
    expect(getTableCellSelection()!.text).toBe("| Ville |\n| --- |\n| Lyon |");
  });

  test("one cell copies its text and inner HTML only", () => {
    const { block, t, cell } = table();
    selectCellRange(block, t, cell(2, 0), cell(2, 0));
    expect(getTableCellSelection()).toMatchObject({ text: "Bo", html: "<b>Bo</b>" });
  });

  test.each([
    ["Escape", {}, true],
    ["a", {}, true],
    ["c", { ctrlKey: true }, false],
    ["Shift", {}, false],
  ])("key %s clears the selection: %s", (key, mods, clears) => {
    installTableCellListeners();
    const { block, t, cell } = table();
    selectCellRange(block, t, cell(1, 0), cell(1, 1));
    window.dispatchEvent(new KeyboardEvent("keydown", { key, ...mods }));
    expect(getTableCellSelection() === null).toBe(clears);
    expect(block.querySelectorAll(".is-cell-selected").length).toBe(clears ? 0 : 2);
  });

  test("a press outside the table clears, a press inside does not", () => {
    installTableCellListeners();
    const { block, t, cell } = table();
    selectCellRange(block, t, cell(1, 0), cell(1, 1));
    cell(3, 2).dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(getTableCellSelection()).not.toBeNull();
    document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(getTableCellSelection()).toBeNull();
  });
});
