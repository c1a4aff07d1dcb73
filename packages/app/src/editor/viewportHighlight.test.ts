import { javascript } from "@codemirror/lang-javascript";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { LanguageDescription } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import type { Tree } from "@lezer/common";
import { highlightTree } from "@lezer/highlight";
import { describe, expect, it } from "vitest";
import { finishingLanguage } from "./finishingParse";
import { reusingMarkdownLanguage } from "./markdownReuse";
import { markdownHighlightStyle } from "./theme";
import { highlightVisibleBlocks } from "./viewportHighlight";
import { parseToEnd } from "./testParse";
import { seededRandom } from "../testing/seededRandom";

const note = [
  "# Titre **gras**",
  "",
  "Un paragraphe avec *italique*, `code`, [lien](https://exemple.fr) et ~~barré~~.",
  "",
  "> Une citation **forte**",
  "> sur deux lignes",
  "",
  "- point un",
  "- [ ] tâche",
  "  1. imbriqué *ici*",
  "",
  "```js",
  "const x = 1; // commentaire",
  "```",
  "",
  "| a | b |",
  "| --- | --- |",
  "| `c` | **d** |",
  "",
  "## Fin",
  "---",
  "Dernier mot",
].join("\n");

const js = LanguageDescription.of({ name: "javascript", alias: ["js"], support: javascript() });

/** The classes each character gets, so that only what is drawn is compared, not how spans split. */
function classesByChar(length: number, collect: (put: (from: number, to: number, cls: string) => void) => void): string[] {
  const out = Array.from({ length }, () => "");
  collect((from, to, cls) => {
    for (let i = from; i < to; i++) out[i] = out[i] ? `${out[i]} ${cls}` : cls;
  });
  return out;
}

describe("highlighting from the visible blocks", () => {
  const state = EditorState.create({ doc: note, extensions: markdown({ base: markdownLanguage, codeLanguages: [js] }) });
  const tree = parseToEnd(state, state.doc.length);
  const len = state.doc.length;
  const codeAt = note.indexOf("const");

  it.each([
    ["the whole note", [{ from: 0, to: len }]],
    ["a range starting inside a paragraph", [{ from: note.indexOf("italique"), to: note.indexOf("> Une") + 5 }]],
    ["a range ending inside the code block", [{ from: note.indexOf("- point"), to: codeAt + 8 }]],
    ["two ranges, one block met twice", [{ from: 0, to: 10 }, { from: 12, to: note.indexOf("barré") }, { from: note.indexOf("| a"), to: len }]],
    ["an empty range between blocks", [{ from: note.indexOf("\n\n> Une") + 1, to: note.indexOf("\n\n> Une") + 1 }]],
  ])("gives %s the classes of a highlighting from the root", (_name, ranges) => {
    const expected = classesByChar(len, (put) => {
      for (const { from, to } of ranges) highlightTree(tree, markdownHighlightStyle, put, from, to);
    });
    const actual = classesByChar(len, (put) => highlightVisibleBlocks(tree, markdownHighlightStyle, ranges, put));
    expect(actual).toEqual(expected);
  });

  it("highlights the nested code language and the Markdown around it", () => {
    const classes = classesByChar(len, (put) => highlightVisibleBlocks(tree, markdownHighlightStyle, [{ from: 0, to: len }], put));
    const heading = classes[note.indexOf("Titre")];
    expect(heading).not.toBe("");
    // The keyword inside the fence, the heading and the plain paragraph text each get their own look.
    expect(classes[codeAt]).not.toBe("");
    expect(classes[codeAt]).not.toBe(heading);
    expect(classes[note.indexOf("Dernier")]).not.toBe(heading);
  });
});

describe("highlighting inside a long fenced code block", () => {
  const code = Array.from({ length: 400 }, (_, i) => `function f${i}(a) { return new Map([[a, "texte ${i}"]]); } // ligne ${i}`);
  const text = ["Avant **gras**.", "", "```js", ...code, "```", "", "Après *fin*."].join("\n");
  const state = EditorState.create({ doc: text, extensions: markdown({ base: markdownLanguage, codeLanguages: [js] }) });
  const tree = parseToEnd(state, state.doc.length);
  const len = state.doc.length;
  const line = (i: number) => text.indexOf(`function f${i}(`);

  it.each([
    ["a screen in the middle of the block, starting inside a statement", [{ from: line(200) + 12, to: line(230) }]],
    ["a screen over the opening fence", [{ from: 3, to: line(20) + 5 }]],
    ["a screen over the closing fence", [{ from: line(390) + 30, to: len }]],
    ["two screens inside the block", [{ from: line(10), to: line(12) + 7 }, { from: line(300) - 1, to: line(301) }]],
  ])("gives %s the classes of a highlighting from the root", (_name, ranges) => {
    const expected = classesByChar(len, (put) => {
      for (const { from, to } of ranges) highlightTree(tree, markdownHighlightStyle, put, from, to);
    });
    const actual = classesByChar(len, (put) => highlightVisibleBlocks(tree, markdownHighlightStyle, ranges, put));
    expect(actual.some((c, i) => c !== "" && i > line(0))).toBe(true);
    expect(actual).toEqual(expected);
  });
});

describe("highlighting inside a long fenced code block through edits", () => {
  const code = Array.from({ length: 1500 }, (_, i) => `const v${i} = f(${i}, "texte ${i}"); // ligne ${i}`);
  const text = ["Avant **gras**.", "", "```js", ...code, "```", "", "Après *fin*."].join("\n");
  const language = finishingLanguage(markdown({ base: reusingMarkdownLanguage, codeLanguages: [js] }));
  const fresh = (doc: string) => markdown({ base: markdownLanguage, codeLanguages: [js] }).language.parser.parse(doc);
  const hasErrors = (tree: Tree) => {
    let found = false;
    tree.iterate({ enter: (n) => void (found ||= n.type.isError) });
    return found;
  };

  it("gives the screen around each edit the classes of a highlighting from the root, and of a fresh parse where the code is sound", () => {
    // Whole lines, some opening what a later one closes, some splitting the block with a fence.
    const lines = ["let w = 1;", "/* début", "fin */", "// note", "const t = `gabarit", "${w}`;", "```", "```js", "", "function g() {", "}"];
    const rand = seededRandom(3);
    let state = EditorState.create({ doc: text, extensions: language });
    parseToEnd(state);
    let compared = 0;
    for (let step = 0; step < 80; step++) {
      const line = state.doc.line(1 + Math.floor(rand() * state.doc.lines));
      const change =
        rand() < 0.3 && state.doc.lines > 10
          ? { from: line.from, to: state.doc.line(Math.min(state.doc.lines, line.number + Math.floor(rand() * 3))).to + 1 }
          : { from: line.from, insert: lines[Math.floor(rand() * lines.length)] + "\n" };
      state = state.update({ changes: { ...change, to: Math.min(state.doc.length, change.to ?? change.from) } }).state;
      // Now and then a parse left partial, as at the end of the screen.
      if (rand() < 0.3) parseToEnd(state, Math.floor(rand() * state.doc.length));
      const tree = parseToEnd(state);
      const doc = state.doc.toString();
      const screen = { from: Math.max(0, change.from - 1500), to: Math.min(doc.length, change.from + 1500) };
      const onScreen = classesByChar(doc.length, (put) => highlightVisibleBlocks(tree, markdownHighlightStyle, [screen], put));
      const fromRoot = classesByChar(doc.length, (put) => highlightTree(tree, markdownHighlightStyle, put, screen.from, screen.to));
      if (onScreen.join("|") !== fromRoot.join("|")) expect({ step, onScreen }).toEqual({ step, onScreen: fromRoot });
      // Broken code may be recovered from differently by a parse that reuses old subtrees.
      const reference = fresh(doc);
      if (hasErrors(reference)) continue;
      compared++;
      const freshClasses = classesByChar(doc.length, (put) => highlightTree(reference, markdownHighlightStyle, put, screen.from, screen.to));
      if (onScreen.join("|") !== freshClasses.join("|")) expect({ step, onScreen }).toEqual({ step, onScreen: freshClasses });
    }
    expect(compared).toBeGreaterThan(20);
  });
});
