import { describe, expect, it } from "vitest";
import { createMirrorMemo, type MirrorMemo } from "./passMemo";

describe("the memo's marks", () => {
  const cases: [string, (memo: MirrorMemo) => void, boolean][] = [
    ["nothing changed", () => {}, false],
    ["another note changed", (memo) => memo.contentsChanged(["b"]), false],
    ["the note changed", (memo) => memo.contentsChanged(["b", "a"]), true],
    ["every note changed", (memo) => memo.contentsChanged(null), true],
    ["a record changed, no text", (memo) => memo.recordsChanged(), false],
  ];

  it.each(cases)("%s after the mark: changed since it is %s", (_, change, changed) => {
    const memo = createMirrorMemo();
    memo.contentsChanged(["a"]); // a change before the mark never counts
    const mark = memo.mark();
    change(memo);
    expect(memo.changedSince("a", mark)).toBe(changed);
  });

  it("a change of everything before the mark does not count either", () => {
    const memo = createMirrorMemo();
    memo.contentsChanged(null);
    const mark = memo.mark();
    expect(memo.changedSince("a", mark)).toBe(false);
  });
});
