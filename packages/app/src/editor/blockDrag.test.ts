import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { EditorState, type ChangeSpec } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import { computeBlocks } from "./blockModel";
import { currentDragBlock, isDropTarget, mapDragBlock, mapDragPosition } from "./blockMoves";
import { parseToEnd } from "./testParse";

function state(doc: string): EditorState {
  const s = EditorState.create({ doc, extensions: markdown({ base: markdownLanguage }) });
  parseToEnd(s, s.doc.length);
  return s.update({}).state;
}

/** A drag of `dragged` onto the block starting with `onto`, with `change` arriving during it. */
function dragThrough(doc: string, dragged: string, onto: string, change: ChangeSpec) {
  const before = state(doc);
  const block = computeBlocks(before).find((b) => b.from === doc.indexOf(dragged))!;
  const target = doc.indexOf(onto);
  const tr = before.update({ changes: change });
  const after = tr.state.update({}).state;
  const mapped = mapDragBlock(tr.changes, after.doc, block);
  const blocks = computeBlocks(after);
  const current = mapped && currentDragBlock(blocks, mapped);
  const mappedTarget = mapDragPosition(tr.changes, after.doc, target);
  return {
    block: current && after.sliceDoc(current.from, current.to),
    target: current && isDropTarget(blocks, current, mappedTarget) ? after.sliceDoc(mappedTarget, after.doc.lineAt(mappedTarget).to) : null,
  };
}

describe("a drag's block and target through changes made meanwhile", () => {
  const doc = "Un\n\nDeux\n\nTrois";
  test.each([
    ["lines added above both", { from: 0, insert: "Avant\n\n" }, "Trois", "Deux"],
    ["text typed at the start of the target line", { from: 4, insert: "Très " }, "Trois", "Très Deux"],
    ["text typed at the end of the dragged line", { from: 15, insert: " !" }, "Trois !", "Deux"],
    ["text typed at the start of the dragged line", { from: 10, insert: "> " }, "> Trois", "Deux"],
  ])("%s", (_name, change, block, target) => {
    expect(dragThrough(doc, "Trois", "Deux", change)).toEqual({ block, target });
  });

  test("a deleted target is no target any more (the drop picks again); a deleted block does not move", () => {
    expect(dragThrough(doc, "Trois", "Deux", { from: 4, to: 8 })).toEqual({ block: "Trois", target: null });
    expect(dragThrough(doc, "Trois", "Deux", { from: 8, to: 15 }).block).toBeNull();
    expect(dragThrough(doc, "Trois", "Deux", { from: 10, to: 15, insert: "Autre" }).block).toBeNull();
  });
});
