// @vitest-environment jsdom
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { EditorSelection, EditorState, type Range } from "@codemirror/state";
import type { Decoration, WidgetType } from "@codemirror/view";
import { describe, expect, test } from "vitest";
import { buildInlineDecorations } from "./inlinePreview";
import { BulletWidget, HorizontalRuleWidget, ImageWidget, TaskCheckboxWidget } from "./liveWidgets";
import { livePreviewField } from "./livePreview";
import { RenderedBlockWidget } from "./renderedBlocks";
import { openTogglesField, pairToggles, toggleToggleEffect, ToggleChevronWidget, isToggleCollapsed } from "./toggles";
import { parseToEnd } from "./testParse";

/** A live-mode state parsed to the end, with cursors (numbers) or one selection ([from, to]). */
function liveState(doc: string, sel: number[] | [[number, number]]): EditorState {
  const selection =
    typeof sel[0] === "number"
      ? EditorSelection.create((sel as number[]).map((p) => EditorSelection.cursor(p)))
      : EditorSelection.single(sel[0][0], sel[0][1]);
  const state = EditorState.create({
    doc,
    selection,
    extensions: [
      EditorState.allowMultipleSelections.of(true),
      markdown({ base: markdownLanguage }),
      openTogglesField,
      livePreviewField,
    ],
  });
  parseToEnd(state, doc.length);
  return state.update({}).state;
}

function label(w: WidgetType | undefined): string {
  if (!w) return "";
  if (w instanceof BulletWidget) return "•";
  if (w instanceof HorizontalRuleWidget) return "――";
  if (w instanceof ImageWidget) return `<img ${w.src} "${w.alt}">`;
  if (w instanceof TaskCheckboxWidget) return w.checked ? "☑" : "☐";
  if (w instanceof ToggleChevronWidget) return w.open ? "▾" : "▸";
  if (w instanceof RenderedBlockWidget) return `<${w.kind}>`;
  return "?";
}

/** What the reader sees: replaced ranges drawn by their widget (folds as "⋯"), and each line's classes. */
function preview(state: EditorState) {
  const field = state.field(livePreviewField);
  const inline = buildInlineDecorations(state, [{ from: 0, to: state.doc.length }], field.covered);
  const all: Range<Decoration>[] = [];
  for (const set of [field.decorations, inline.decorations])
    for (const c = set.iter(); c.value; c.next()) all.push(c.value.range(c.from, c.to));
  const classes = new Map<number, string[]>();
  const marks: string[] = [];
  const replaces: Range<Decoration>[] = [];
  for (const r of all) {
    const spec = r.value.spec;
    const kind = r.value.constructor.name;
    if (kind === "LineDecoration") {
      const n = state.doc.lineAt(r.from).number;
      classes.set(n, [...(classes.get(n) ?? []), spec.class]);
    } else if (kind === "MarkDecoration") {
      marks.push(`${spec.class}:${state.sliceDoc(r.from, r.to)}`);
    } else replaces.push(r);
  }
  replaces.sort((a, b) => a.from - b.from);
  let text = "";
  let pos = 0;
  for (const r of replaces) {
    if (r.from < pos) continue;
    text += state.sliceDoc(pos, r.from) + (r.value.spec.block && !r.value.spec.widget ? "⋯" : label(r.value.spec.widget));
    pos = r.to;
  }
  text += state.sliceDoc(pos);
  return { lines: text.split("\n"), classes: Object.fromEntries(classes), marks };
}

describe("which syntax shows where the cursor is", () => {
  const note = [
    "## Titre", // 1
    "Du **gras**, de l'*italique*, ~~barré~~ et `code`.", // 2
    "> Une citation", // 3
    "- puce", // 4
    "1. numéro", // 5
    "- [ ] à faire", // 6
    "- [X] fait", // 7
    "[lien](https://exemple.fr) et <https://nu.fr>", // 8
    "![Chat](assets/chat.png)", // 9
    "---", // 10
    "[[Cible|Alias]] [[Seule]] #tag #2026 mot#non", // 11
  ].join("\n");
  const lineStart = (n: number) => note.split("\n").slice(0, n - 1).join("\n").length + (n > 1 ? 1 : 0);

  test.each([
    [1, "## Titre"],
    [2, "Du **gras**, de l'*italique*, ~~barré~~ et `code`."],
    [3, "> Une citation"],
    [4, "- puce"],
    [5, "1. numéro"],
    [6, "- ☐ à faire"],
    [7, "- ☑ fait"],
    [8, "[lien](https://exemple.fr) et <https://nu.fr>"],
    [9, "![Chat](assets/chat.png)"],
    [10, "---"],
    [11, "[[Cible|Alias]] [[Seule]] #tag #2026 mot#non"],
  ])("line %i shows its source with the cursor on it", (n, shown) => {
    expect(preview(liveState(note, [lineStart(n)])).lines[n - 1]).toBe(shown);
  });

  test("away from the cursor every line shows its preview", () => {
    const { lines } = preview(liveState(note + "\n", [note.length + 1]));
    expect(lines.slice(0, 11)).toEqual([
      "Titre",
      "Du gras, de l'italique, barré et code.",
      "Une citation",
      "• puce",
      "1. numéro",
      "☐ à faire",
      "☑ fait",
      "lien et https://nu.fr",
      '<img assets/chat.png "Chat">',
      "――",
      "Alias Seule #tag #2026 mot#non",
    ]);
  });

  test.each([
    { name: "collapsed", source: "Voir [la doc][] ici", shown: "Voir la doc ici" },
    { name: "full", source: "Voir [la doc][guide] ici", shown: "Voir la doc ici" },
    { name: "shortcut", source: "Voir [guide] ici", shown: "Voir guide ici" },
    { name: "inline beside a collapsed one", source: "[a](https://a.fr) et [la doc][]", shown: "a et la doc" },
  ])("a $name reference link shows its text alone, its source under the cursor", ({ source, shown }) => {
    const text = `${source}\n\n[la doc]: https://exemple.fr\n[guide]: https://exemple.fr/g\n`;
    const away = preview(liveState(text, [text.length])).lines;
    expect(away[0]).toBe(shown);
    // the definitions keep their labels
    expect(away[2]).toMatch(/^\[la doc\]/);
    expect(preview(liveState(text, [0])).lines[0]).toBe(source);
  });

  test("line classes and marks hold whether the line is revealed or not", () => {
    for (const cursor of [0, note.length]) {
      const { classes, marks } = preview(liveState(note, [cursor]));
      expect(classes[1]).toEqual(["cm-lp-h2"]);
      expect(classes[3]).toEqual(["cm-lp-quote"]);
      expect(classes[7]).toEqual(["cm-lp-task-done"]);
      expect(marks).toEqual(
        expect.arrayContaining(["cm-lp-code:`code`", "cm-lp-wikilink:[[Cible|Alias]]", "cm-lp-tag:#tag", "cm-lp-tag:#2026"]),
      );
      expect(marks.some((m) => m.includes("#non"))).toBe(false);
    }
  });

  test("a selection over two lines reveals neither; two cursors reveal both", () => {
    const sel = preview(liveState(note, [[lineStart(1) + 3, lineStart(2) + 4]])).lines;
    expect(sel.slice(0, 2)).toEqual(["Titre", "Du gras, de l'italique, barré et code."]);
    const two = preview(liveState(note, [lineStart(1), lineStart(4)])).lines;
    expect([two[0], two[3], two[2]]).toEqual(["## Titre", "- puce", "Une citation"]);
  });

  test("front matter is left alone even with # and [[ in it", () => {
    const doc = "---\ntags: #a\nlien: [[X]]\n---\n# Corps";
    const { marks, classes, lines } = preview(liveState(doc, [doc.length]));
    expect(marks).toEqual([]);
    expect(classes[5]).toEqual(["cm-lp-h1"]);
    expect(lines.slice(0, 4)).toEqual(["---", "tags: #a", "lien: [[X]]", "---"]);
  });
});

describe("rendered blocks and toggles", () => {
  const doc = ["intro", ":::toggle Détails", "corps", "| a |", "| - |", "", ":::", "après", "- ```", "  x", "  ```"].join("\n");

  test("a closed toggle folds its body; a cursor inside unfolds it with the chevron still closed", () => {
    const away = preview(liveState(doc, [0]));
    // The fence after a list marker is never rendered: only its bullet is drawn.
    expect(away.lines).toEqual(["intro", "▸ Détails", "⋯", "après", "• ```", "  x", "  ```"]);
    expect(away.classes[2]).toEqual(["cm-lp-toggle-head"]);
    const inside = preview(liveState(doc, [doc.indexOf("corps")]));
    expect(inside.lines.slice(0, 7)).toEqual(["intro", "▸ Détails", "corps", "<table>", "", "", "après"]);
    expect(inside.classes[3]).toEqual(["cm-lp-toggle-body"]);
  });

  test("the chevron opens the toggle; the cursor on the closing line shows its :::", () => {
    let state = liveState(doc, [0]);
    state = state.update({ effects: toggleToggleEffect.of(doc.indexOf(":::toggle")) }).state;
    expect(preview(state).lines.slice(1, 6)).toEqual(["▾ Détails", "corps", "<table>", "", ""]);
    expect(isToggleCollapsed(state, doc.indexOf(":::toggle"))).toBe(false);
    state = state.update({ selection: { anchor: doc.indexOf(":::\n") } }).state;
    expect(preview(state).lines[5]).toBe(":::");
  });

  test("a toggle inside a folded toggle stays hidden; an opened position follows edits", () => {
    const nested = ":::toggle A\n:::toggle B\nb\n:::\n:::\nfin";
    expect(pairToggles(liveState(nested, [0]).doc, 0)).toEqual([
      { head: 1, close: 5 },
      { head: 2, close: 4 },
    ]);
    let state = liveState(nested, [nested.length]);
    state = state.update({ effects: toggleToggleEffect.of(12) }).state;
    expect(preview(state).lines).toEqual(["▸ A", "⋯", "fin"]);
    state = state.update({ changes: { from: 0, insert: "x\n" } }).state;
    expect(state.field(openTogglesField)).toEqual([14]);
  });

  test.each([
    ["a ::: without head is text", "a\n:::\nb", ["a", ":::", "b"]],
    ["a head never closed is no toggle", ":::toggle T\nb", [":::toggle T", "b"]],
    [":::toggles is no head", ":::toggles\n:::", [":::toggles", ":::"]],
  ])("%s", (_name, text, lines) => {
    expect(preview(liveState(text, [text.length])).lines).toEqual(lines);
  });
});

describe("the block structure follows edits without reading the whole note again", () => {
  const start = [
    "# Note",
    "",
    "| a | b |",
    "| - | - |",
    "| 1 | 2 |",
    "",
    "texte",
    "",
    "```js",
    "code()",
    "```",
    "",
    ":::toggle T",
    "corps",
    ":::",
    "",
    "- item",
    "  ```",
    "  x",
    "  ```",
    "",
    "| c |",
    "| - |",
    "",
    "fin",
  ].join("\n");
  /** Each decoration as text: its range and its class or widget. */
  const decorationsOf = (s: EditorState) => {
    const out: string[] = [];
    for (const c = s.field(livePreviewField).decorations.iter(); c.value; c.next()) {
      const w = c.value.spec.widget;
      out.push(`${c.from}-${c.to} ${c.value.spec.class ?? ""}${w ? label(w) + (w instanceof RenderedBlockWidget ? w.source : "") : ""}`);
    }
    return out.sort();
  };
  const strip = (s: EditorState) =>
    s.field(livePreviewField).structure.blocks.map(({ from, to, fromLine, toLine, kind }) => ({ from, to, fromLine, toLine, kind }));
  const edits: [string, (s: EditorState) => { from: number; to?: number; insert?: string }][] = [
    ["edit a table cell away from the cursor", (s) => ({ from: s.doc.toString().indexOf("| a | b |") + 6, insert: "b" })],
    ["type in a paragraph", (s) => ({ from: s.doc.toString().indexOf("texte"), insert: "du " })],
    ["open a fence that runs to the end", (s) => ({ from: s.doc.toString().indexOf("texte"), insert: "```\n" })],
    ["close it again", (s) => ({ from: s.doc.toString().indexOf("```\ntexte"), to: s.doc.toString().indexOf("```\ntexte") + 4 })],
    ["add a table row", (s) => ({ from: s.doc.toString().indexOf("| 1 | 2 |") + 9, insert: "\n| 3 | 4 |" })],
    ["join a paragraph onto a table", (s) => ({ from: s.doc.toString().indexOf("| c |") - 1, insert: "suite\n" })],
    ["delete the blank line under a table", (s) => ({ from: s.doc.toString().indexOf("| 4 |") + 5, to: s.doc.toString().indexOf("| 4 |") + 6 })],
    ["insert lines at the top", () => ({ from: 0, insert: "a\n\nb\n\n" })],
    ["type a toggle head", (s) => ({ from: s.doc.toString().indexOf("fin"), insert: ":::toggle X\n" })],
    ["close it", (s) => ({ from: s.doc.length, insert: "\n:::" })],
    ["unclose the code fence: it runs to the end", (s) => ({ from: s.doc.toString().indexOf("code()") + 7, to: s.doc.toString().indexOf("code()") + 11 })],
    ["close it again by typing", (s) => ({ from: s.doc.toString().indexOf("code()") + 7, insert: "```\n" })],
    ["remove the first table", (s) => ({ from: s.doc.toString().indexOf("| a |"), to: s.doc.toString().indexOf("| 1 | 2 |") + 9 })],
  ];

  test("after each edit the blocks and toggles equal those of a full reading", () => {
    let state = liveState(start, [0]);
    for (const [name, edit] of edits) {
      state = state.update({ changes: edit(state) }).state;
      // The parser may stop short of the end under load; its later progress arrives as a transaction.
      parseToEnd(state, state.doc.length);
      state = state.update({}).state;
      const full = liveState(state.doc.toString(), [0]);
      expect(strip(state), name).toEqual(strip(full));
      expect(state.field(livePreviewField).structure.toggles, name).toEqual(pairToggles(state.doc, 0));
      expect(decorationsOf(state), name).toEqual(decorationsOf(full));
    }
  });

  test("edits whose parse runs out of time part-way end with the decorations of a full reading", () => {
    // The language parses each change within a time budget and hands the rest to a later
    // transaction. A clock that jumps after its k-th reading stops the parse at each place in turn.
    for (let k = 0; k <= 12; k++) {
      let state = liveState(start, [0]);
      for (const [name, edit] of edits) {
        const realNow = Date.now;
        let reads = 0;
        Date.now = () => realNow() + (++reads > k ? 60_000 : 0);
        try {
          state = state.update({ changes: edit(state) }).state;
        } finally {
          Date.now = realNow;
        }
        parseToEnd(state, state.doc.length);
        state = state.update({}).state;
        const full = liveState(state.doc.toString(), [0]);
        expect(strip(state), `${name}, clock read ${k}`).toEqual(strip(full));
        expect(decorationsOf(state), `${name}, clock read ${k}`).toEqual(decorationsOf(full));
      }
    }
  });
});
