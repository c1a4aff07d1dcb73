// @vitest-environment jsdom
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { EditorSelection, EditorState, type RangeSet, type TransactionSpec } from "@codemirror/state";
import type { Decoration } from "@codemirror/view";
import { describe, expect, test, vi } from "vitest";
import { buildInlineDecorations } from "./inlinePreview";
import { buildLivePreviewDecorations, livePreviewField } from "./livePreview";
import { RenderedBlockWidget } from "./renderedBlocks";
import { isToggleOpen, openTogglesField, ToggleChevronWidget, toggleToggleEffect } from "./toggles";
import { parseToEnd } from "./testParse";
import { seededRandom } from "../testing/seededRandom";

vi.setConfig({ testTimeout: 60_000 });

// Counts the toggles drawn: each drawn toggle asks whether it is open.
vi.mock("./toggles", async (original) => {
  const real = await original<typeof import("./toggles")>();
  return { ...real, isToggleOpen: vi.fn(real.isToggleOpen) };
});

// Blocks of every kind the field draws, toggles nested and around blocks, a fence in a list.
const pieces = [
  "# Titre",
  "Un paragraphe avec du **gras**.",
  "| a | b |\n| - | - |\n| 1 | 2 |",
  "```js\nconst x = 1;\n```",
  ":::toggle Extérieur\nCorps\n:::toggle Intérieur\n| c |\n| - |\n| 3 |\n\n:::\n:::",
  ":::toggle Tableau\n| d |\n| - |\n:::",
  "- item\n  ```\n  dans la liste\n  ```",
  "> citation",
  ":::toggle Seul\nligne\n:::",
  "```\n:::toggle pas un toggle\n:::\n```",
];
const start = Array.from({ length: 3 }, () => pieces.join("\n\n")).join("\n\n");

/** What can make an incremental update go wrong: line breaks, fences, toggle lines, table rows. */
const snippets = ["a", "\n", "\n\n", "```", "```\n", ":::", ":::toggle X\n", "\n:::", "| x |", "| - |\n", "# ", "- ", "> "];

/** Each decoration as text: its range, its class, whether it is a block, and its widget. */
function entries(set: RangeSet<Decoration>): string[] {
  const out: string[] = [];
  for (const c = set.iter(); c.value; c.next()) {
    const { spec } = c.value;
    const w = spec.widget;
    const widget =
      w instanceof RenderedBlockWidget
        ? `${w.kind}:${w.source}`
        : w instanceof ToggleChevronWidget
          ? `chevron ${w.open}`
          : w
            ? `${w.constructor.name} ${JSON.stringify(w)}`
            : "";
    out.push(`${c.from}-${c.to} ${spec.class ?? ""} ${spec.block ? "block" : ""} ${widget}`);
  }
  return out.sort();
}

function parsed(state: EditorState): EditorState {
  // The parser may stop short under load; its progress then comes as a transaction of its own.
  parseToEnd(state);
  return state.update({}).state;
}

function initial(): EditorState {
  return parsed(
    EditorState.create({
      doc: start,
      extensions: [EditorState.allowMultipleSelections.of(true), markdown({ base: markdownLanguage }), openTogglesField, livePreviewField],
    }),
  );
}

/** One random step: an edit at a cursor (or at each of two), a cursor move, a second cursor or a toggle turned. */
function step(state: EditorState, rand: () => number): TransactionSpec {
  const len = state.doc.length;
  const at = Math.floor(rand() * (len + 1));
  const r = rand();
  if (r < 0.45) {
    const insert = snippets[Math.floor(rand() * snippets.length)];
    // With several cursors, typing goes in at each of them.
    if (state.selection.ranges.length > 1 && rand() < 0.5) {
      return state.changeByRange((range) => ({
        changes: { from: range.from, insert },
        range: EditorSelection.cursor(range.from + insert.length),
      }));
    }
    return { changes: { from: at, insert }, selection: { anchor: at + insert.length } };
  }
  if (r < 0.6) {
    const to = Math.min(len, at + 1 + Math.floor(rand() * 12));
    return { changes: { from: at, to }, selection: { anchor: at } };
  }
  if (r < 0.8) return { selection: { anchor: at } };
  if (r < 0.9) {
    const main = state.selection.main.head;
    const second = Math.min(len, Math.max(main, at) + 1);
    return { selection: EditorSelection.create([EditorSelection.cursor(Math.min(main, at)), EditorSelection.cursor(second)]) };
  }
  const heads = state.doc.toString().split("\n");
  const n = heads.findIndex((l, i) => i >= Math.floor(rand() * heads.length) && l.startsWith(":::toggle"));
  return n < 0 ? { selection: { anchor: at } } : { effects: toggleToggleEffect.of(state.doc.line(n + 1).from) };
}

describe("the live-preview decorations updated step by step equal a full build", () => {
  test.each([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])("random edits, cursor moves and toggles (seed %i)", (seed) => {
    const rand = seededRandom(seed);
    let state = initial();
    for (let i = 0; i < 150; i++) {
      state = parsed(state.update(step(state, rand)).state);
      const field = state.field(livePreviewField);
      const full = buildLivePreviewDecorations(state);
      const where = `seed ${seed}, step ${i}`;
      const blocks = (v: typeof field) => v.structure.blocks.map(({ deco: _d, ...b }) => b);
      expect(blocks(field), where).toEqual(blocks(full));
      expect(field.structure.toggles, where).toEqual(full.structure.toggles);
      expect(entries(field.decorations), where).toEqual(entries(full.decorations));
      expect(entries(field.atomic), where).toEqual(entries(full.atomic));
      expect(field.covered, where).toEqual(full.covered);
    }
  });

  test("Enter in a paragraph redraws only there: the toggles and blocks away from it are not drawn again", () => {
    let state = initial();
    const doc = state.doc.toString();
    const middle = doc.indexOf("Un paragraphe", doc.length / 2) + 5;
    state = state.update({ selection: { anchor: middle } }).state;
    const drawn = vi.mocked(isToggleOpen);
    drawn.mockClear();
    state = parsed(state.update({ changes: { from: middle, insert: "\n" }, selection: { anchor: middle + 1 } }).state);
    expect(drawn).not.toHaveBeenCalled();
    expect(entries(state.field(livePreviewField).decorations)).toEqual(entries(buildLivePreviewDecorations(state).decorations));
    // A full build draws every toggle outside folds and blocks: two per copy (the inner one is folded,
    // the last one's closing line is a row of its table).
    drawn.mockClear();
    buildLivePreviewDecorations(state);
    expect(drawn).toHaveBeenCalledTimes(6);
  });
});

describe("inline decorations do not depend on how the screen is cut into visible ranges", () => {
  const doc = [
    "# Titre avec **gras** et [[Lien|alias]] #tag",
    "> citation *penchée*",
    "> > citation dans la citation `code`",
    "> suite",
    "- [x] faite avec [un lien](https://exemple.fr)",
    "- point ~~barré~~ ![image](a.png)",
    "",
    "---",
    "Un paragraphe **gras qui",
    "continue** sur deux lignes.",
  ].join("\n");
  const state = parsed(EditorState.create({ doc, selection: { anchor: 0 }, extensions: markdown({ base: markdownLanguage }) }));
  const whole = [{ from: 0, to: doc.length }];

  test.each([
    ["cut inside the nested quote", doc.indexOf("dans")],
    ["cut inside the bold text across two lines", doc.indexOf("qui")],
    ["cut inside a wiki link", doc.indexOf("alias")],
    ["cut inside an image", doc.indexOf("image")],
    ["cut where a bold run starts", doc.indexOf("**gras qui")],
    ["cut where an image starts", doc.indexOf("![image]")],
    ["cut at a line's end", doc.indexOf("\n---")],
  ])("%s", (_name, cut) => {
    const one = buildInlineDecorations(state, whole, []);
    const two = buildInlineDecorations(state, [{ from: 0, to: cut }, { from: cut, to: doc.length }], []);
    expect(entries(two.decorations)).toEqual(entries(one.decorations));
    expect(entries(two.atomic)).toEqual(entries(one.atomic));
    // Each line gets each of its classes once, the lines of the nested quote included.
    const lines = entries(one.decorations).filter((e) => /^(\d+)-\1 cm-lp-/.test(e));
    expect(new Set(lines).size).toBe(lines.length);
    expect(lines.filter((e) => e.includes("cm-lp-quote"))).toHaveLength(3);
  });
});
