// @vitest-environment jsdom
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { EditorSelection, EditorState, type RangeSet } from "@codemirror/state";
import type { Decoration } from "@codemirror/view";
import { describe, expect, test } from "vitest";
import { buildLivePreviewDecorations, livePreviewField, type LivePreviewValue } from "./livePreview";
import { openTogglesField, toggleToggleEffect } from "./toggles";
import { parseToEnd } from "./testParse";

// Nested toggles, blocks inside and around toggles, a toggle head written inside a code block,
// an unclosed head, and a table right after a closing line.
const note = [
  "# Titre",
  "",
  ":::toggle Extérieur",
  "Corps extérieur",
  ":::toggle Intérieur",
  "| a | b |",
  "| --- | --- |",
  "| 1 | 2 |",
  ":::",
  "```js",
  "const x = 1;",
  "```",
  ":::",
  "| c | d |",
  "| --- | --- |",
  "| 3 | 4 |",
  "",
  "```",
  ":::toggle pas un toggle",
  ":::",
  "```",
  "",
  ":::toggle Ouvert",
  "corps ouvert",
  ":::",
  "",
  ":::toggle jamais fermé",
  "fin",
].join("\n");

function entries(set: RangeSet<Decoration>): string[] {
  const out: string[] = [];
  for (const c = set.iter(); c.value; c.next()) {
    const spec = c.value.spec;
    out.push(`${c.from}-${c.to} ${spec.class ?? ""} ${spec.block ? "block" : ""} ${spec.widget ? JSON.stringify(spec.widget) : ""}`);
  }
  return out.sort();
}

/** The parts a reader sees: compared with what a full rebuild of the same state gives. */
function expectLikeFullBuild(state: EditorState) {
  const field: LivePreviewValue = state.field(livePreviewField);
  const full = buildLivePreviewDecorations(state, field.structure);
  expect(entries(field.decorations).filter((e) => !e.includes("cm-lp-")).length).toBeGreaterThan(0);
  // Line decorations are not atomic in a full build; whether a patched set lists them makes no difference.
  const replaced = (s: RangeSet<Decoration>) => entries(s).filter((e) => !/^(\d+)-\1 /.test(e));
  expect(entries(field.decorations)).toEqual(entries(full.decorations));
  expect(replaced(field.atomic)).toEqual(replaced(full.atomic));
  expect(field.folds).toEqual(full.folds);
  expect(field.covered).toEqual(full.covered);
}

describe("cursor moves redraw only the toggles and blocks around the lines they reveal", () => {
  const base = EditorState.create({
    doc: note,
    extensions: [EditorState.allowMultipleSelections.of(true), markdown({ base: markdownLanguage }), openTogglesField, livePreviewField],
  });
  parseToEnd(base, note.length);
  const parsed = base.update({}).state;
  const openAt = parsed.doc.line(note.split("\n").indexOf(":::toggle Ouvert") + 1).from;
  const start = parsed.update({ effects: toggleToggleEffect.of(openAt) }).state;
  const lines = start.doc.lines;

  test("walking the cursor down and back up every line", () => {
    let state = start;
    const order = [...Array(lines).keys()].map((i) => i + 1);
    for (const n of [...order, ...order.reverse()]) {
      state = state.update({ selection: { anchor: state.doc.line(n).from } }).state;
      expectLikeFullBuild(state);
    }
  });

  test.each([
    ["jumps from the top into the inner table", [1], [6]],
    ["two cursors, one inside each toggle", [4], [4, 11]],
    ["a cursor leaving both toggles at once", [5, 12], [14]],
    ["cursors on the open toggle and inside the code block", [1], [19, 24]],
    ["from many cursors to one", [1, 3, 5, 7, 9, 11, 13, 15, 17], [2]],
  ])("%s", (_name, from, to) => {
    const at = (ns: number[]) => EditorSelection.create(ns.map((n) => EditorSelection.cursor(start.doc.line(n).from)));
    const before = start.update({ selection: at(from) }).state;
    expectLikeFullBuild(before);
    expectLikeFullBuild(before.update({ selection: at(to) }).state);
    // A selection reveals nothing: every line shows its preview again.
    expectLikeFullBuild(before.update({ selection: EditorSelection.single(before.doc.line(4).from, before.doc.line(12).to) }).state);
  });
});

describe("line breaks typed or removed anywhere give what a full rebuild gives", () => {
  const base = EditorState.create({
    doc: note,
    extensions: [markdown({ base: markdownLanguage }), openTogglesField, livePreviewField],
  });
  parseToEnd(base, note.length);
  const start = base.update({}).state;

  test("Enter at the end and at the start of every line, then Backspace over the new break", () => {
    for (let n = 1; n <= start.doc.lines; n++) {
      for (const at of ["end", "start"] as const) {
        const line = start.doc.line(n);
        const pos = at === "end" ? line.to : line.from;
        const placed = start.update({ selection: { anchor: pos } }).state;
        const entered = placed.update({ changes: { from: pos, insert: "\n" }, selection: { anchor: pos + 1 }, userEvent: "input" }).state;
        parseToEnd(entered, entered.doc.length);
        expectLikeFullBuild(entered);
        const removed = entered.update({ changes: { from: pos, to: pos + 1 }, selection: { anchor: pos }, userEvent: "delete" }).state;
        expectLikeFullBuild(removed);
      }
    }
  });
});
