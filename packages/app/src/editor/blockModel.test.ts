import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { EditorState } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { blockAtLine, computeBlocks, insideCollapsedToggle, type Block } from "./blockModel";
import { planAddBelow, planBlockMove, renumberChanges } from "./blockMoves";
import { openTogglesField, toggleToggleEffect } from "./toggles";
import { parseToEnd } from "./testParse";

function stateOf(doc: string, extra: unknown[] = []): EditorState {
  const state = EditorState.create({ doc, extensions: [markdown({ base: markdownLanguage }), ...(extra as [])] });
  parseToEnd(state, state.doc.length);
  return state.update({}).state;
}

/** Each block as its text, with a flag letter: L list, T toggle, t tight. */
function describeBlocks(doc: string): string[] {
  const state = stateOf(doc);
  return computeBlocks(state).map(
    (b) => (b.list ? "L " : b.toggle ? "T " : b.tight ? "t " : "  ") + state.sliceDoc(b.from, b.to).replace(/\n/g, "⏎"),
  );
}

describe("block model", () => {
  test.each([
    ["a heading, a multi-line paragraph split into lines, a single-line paragraph", "# Titre\n\nun\ndeux\ntrois\n\nseul", [
      "  # Titre",
      "t un",
      "t deux",
      "t trois",
      "  seul",
    ]],
    ["nested list items come after the item holding them", "- a\n  - b\n  - c\n- d\n", [
      "L - a⏎  - b⏎  - c",
      "L   - b",
      "L   - c",
      "L - d",
    ]],
    ["ordered list and task items", "1. un\n2. deux\n\n- [ ] tâche", ["L 1. un", "L 2. deux", "L - [ ] tâche"]],
    ["a toggle of adjacent lines is one block, its body gets none", ":::toggle Titre\ncorps\n:::\napres", [
      "T :::toggle Titre⏎corps⏎:::",
      "  apres",
    ]],
    ["a toggle with blank lines keeps its body's blocks inside it", ":::toggle T\n\n# H\n\n:::", ["T :::toggle T⏎⏎# H⏎⏎:::", "  # H"]],
    ["front matter gives no block", "---\ntags: a\n---\n# Titre\ntexte", ["  # Titre", "  texte"]],
    ["a fenced code block is one block, trailing blank lines dropped", "```js\nx\n\n```\n\n\nfin", ["  ```js⏎x⏎⏎```", "  fin"]],
    ["an unclosed toggle head is ordinary text", ":::toggle seul\ntexte", ["t :::toggle seul", "t texte"]],
  ])("%s", (_name, doc, expected) => {
    expect(describeBlocks(doc)).toEqual(expected);
  });

  test("the innermost block holds a position; blank lines hold none", () => {
    const doc = "- a\n  - b\n\nfin";
    const state = stateOf(doc);
    const blocks = computeBlocks(state);
    const at = (pos: number) => {
      const b = blockAtLine(blocks, pos);
      return b ? state.sliceDoc(b.from, b.to) : null;
    };
    expect(at(1)).toBe("- a\n  - b");
    expect(at(doc.indexOf("b"))).toBe("  - b");
    expect(at(doc.indexOf("\n\n") + 1)).toBeNull();
    expect(at(doc.length)).toBe("fin");
  });

  test("a toggle's body counts as hidden only while it is folded in live mode", () => {
    const doc = ":::toggle T\ncorps\n:::";
    const body = doc.indexOf("corps");
    const live = stateOf(doc, [openTogglesField]);
    expect(insideCollapsedToggle(live, computeBlocks(live), body)).toBe(true);
    expect(insideCollapsedToggle(live, computeBlocks(live), 3)).toBe(false);
    const opened = live.update({ effects: toggleToggleEffect.of(0) }).state;
    expect(insideCollapsedToggle(opened, computeBlocks(opened), body)).toBe(false);
    const source = stateOf(doc);
    expect(insideCollapsedToggle(source, computeBlocks(source), body)).toBe(false);
  });
});

function applyRenumber(doc: string, positions: number[]): string {
  const state = stateOf(doc);
  return state.update({ changes: renumberChanges(state.doc, positions) }).state.doc.toString();
}

describe("renumbering ordered lists", () => {
  test.each([
    ["out of order from 1", "2. b\n1. a\n3. c", [0], "1. b\n2. a\n3. c"],
    ["keeps the smallest start", "5. a\n7. b\n6. c", [0], "5. a\n6. b\n7. c"],
    ["nested depths count on their own and restart under each parent", "1. a\n   3. x\n   1. y\n1. b\n   4. z", [0], "1. a\n   1. x\n   2. y\n2. b\n   1. z"],
    ["a bullet at the same depth restarts the count", "1. a\n- b\n3. c", [0], "1. a\n- b\n1. c"],
    ["a blank line ends the run; only the run at the position changes", "2. a\n3. b\n\n5. c\n9. d", [0], "2. a\n3. b\n\n5. c\n9. d"],
    ["the second run", "2. a\n3. b\n\n5. c\n9. d", [12], "2. a\n3. b\n\n5. c\n6. d"],
    ["delimiter and spacing stay", "1)  a\n1)  b", [0], "1)  a\n2)  b"],
    ["positions outside the document are ignored", "1. a\n1. b", [-1, 999], "1. a\n1. b"],
  ])("%s", (_name, doc, positions, expected) => {
    expect(applyRenumber(doc, positions as number[])).toBe(expected);
  });
});

/** Moves the block whose text starts with `what` before the block starting with `before` (or to the end). */
function moved(doc: string, what: string, before: string | -1, pick: (b: Block) => boolean = () => true): string {
  const state = stateOf(doc);
  const blocks = computeBlocks(state);
  const block = blocks.find((b) => state.sliceDoc(b.from, b.to).startsWith(what) && pick(b))!;
  const target = before === -1 ? -1 : blocks.find((b) => state.sliceDoc(b.from, b.to).startsWith(before))!.from;
  const plan = planBlockMove(state, block, target);
  if (!plan) return "(inchangé)";
  let next = state.update({ changes: plan.changes, selection: { anchor: plan.cursor } }).state;
  // The cursor ends the moved text, whatever its new indentation.
  const unindented = (s: string) => s.replace(/^[ \t]+/gm, "");
  expect(unindented(next.sliceDoc(plan.newStart, plan.cursor))).toBe(unindented(state.sliceDoc(block.from, block.to)));
  if (block.list) next = next.update({ changes: renumberChanges(next.doc, [plan.newStart, plan.removedAt]) }).state;
  return next.doc.toString();
}

describe("moving a block", () => {
  test.each([
    ["the middle line of a paragraph alone", "un\ndeux\ntrois", "deux", "un", "deux\nun\ntrois"],
    ["a heading keeps a blank line after it", "# A\n\ntexte\n\n# B\n\nfin", "# B", "# A", "# B\n\n# A\n\ntexte\n\nfin"],
    ["the last block to the top leaves no empty tail", "# A\n\nfin", "fin", "# A", "fin\n\n# A"],
    ["a block to the end of the note", "# A\n\ntexte\n\nfin", "# A", -1, "texte\n\nfin\n\n# A"],
    ["an ordered item moved up renumbers from 1", "1. un\n2. deux\n3. trois", "2. deux", "1. un", "1. deux\n2. un\n3. trois"],
    ["an indented item dragged to the end is un-indented", "- a\n  - b\n\nfin", "  - b", -1, "- a\n\nfin\n\n- b"],
    ["an item with its children re-indents to the target's depth", "- a\n  - b\n    - c\n- d", "  - b", "- a", "- b\n  - c\n- a\n- d"],
    ["an item moved beside a deeper item takes its depth", "- a\n  - b\n- c", "- c", "  - b", "- a\n  - c\n  - b"],
    ["a list item to the end after another list stays in it", "- a\n- b\n- c", "- a", -1, "- b\n- c\n- a"],
  ])("%s", (_name, doc, what, before, expected) => {
    expect(moved(doc, what, before as string | -1, (b) => !b.toggle)).toBe(expected);
  });

  test.each([
    ["onto itself", "un\ndeux\ntrois", "deux", "deux"],
    ["just after itself", "# A\n\n# B\n\n# C", "# A", "# B"],
    ["inside itself", "- a\n  - b\n- c", "- a", "  - b"],
    ["the last block to the end", "# A\n\nfin", "fin", -1],
  ])("a drop %s changes nothing", (_name, doc, what, before) => {
    expect(moved(doc, what, before as string | -1)).toBe("(inchangé)");
  });
});

describe("adding a block below", () => {
  test.each([
    ["after a heading, a blank line and a slash", "# Titre", "# Titre", "# Titre\n\n/|"],
    ["before a following block, the slash stands apart from it", "# Titre\ntexte", "# Titre", "# Titre\n\n/|\n\ntexte"],
    ["after a line of a paragraph, the slash right below", "un\ndeux", "un", "un\n/|\ndeux"],
    ["after a bullet, the same bullet", "* a\n* b", "* a", "* a\n* |\n* b"],
    ["after a task, an unchecked task", "  - [x] fait", "  - [x] fait", "  - [x] fait\n  - [ ] |"],
    ["after an ordered item, the next number", "3) c", "3) c", "3) c\n4) |"],
  ])("%s", (_name, doc, what, expected) => {
    const state = stateOf(doc);
    const block = computeBlocks(state).find((b) => state.sliceDoc(b.from, b.to).startsWith(what))!;
    const plan = planAddBelow(state, block);
    const next = state.update({ changes: { from: plan.from, insert: plan.insert } }).state.doc.toString();
    expect(next.slice(0, plan.cursor) + "|" + next.slice(plan.cursor)).toBe(expected);
  });
});
