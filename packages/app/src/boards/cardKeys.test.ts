import { describe, expect, test } from "vitest";
import { cardKeyMove } from "./cardKeys";

const columns = [
  { id: "a", cardCount: 3 },
  { id: "b", cardCount: 1 },
  { id: "c", cardCount: 0 },
];
const alt = (key: string, more: Partial<KeyboardEvent> = {}) => ({ key, altKey: true, ctrlKey: false, metaKey: false, shiftKey: false, ...more });

describe("moving a card from the keyboard", () => {
  test.each([
    ["Alt+Right to the next column, same height kept within its length", alt("ArrowRight"), 0, 2, { toColumnId: "b", index: 1 }],
    ["Alt+Right into an empty column", alt("ArrowRight"), 1, 0, { toColumnId: "c", index: 0 }],
    ["Alt+Left to the column before, same height", alt("ArrowLeft"), 1, 0, { toColumnId: "a", index: 0 }],
    ["Alt+Up one place up (the gap before the card above)", alt("ArrowUp"), 0, 2, { toColumnId: "a", index: 1 }],
    ["Alt+Down one place down (the gap after the card below)", alt("ArrowDown"), 0, 0, { toColumnId: "a", index: 2 }],
    ["Alt+Left from the first column goes nowhere", alt("ArrowLeft"), 0, 1, null],
    ["Alt+Right from the last column goes nowhere", alt("ArrowRight"), 2, 0, null],
    ["Alt+Up from the top goes nowhere", alt("ArrowUp"), 0, 0, null],
    ["Alt+Down from the bottom goes nowhere", alt("ArrowDown"), 0, 2, null],
    ["an arrow without Alt is not a move", alt("ArrowRight", { altKey: false }), 0, 0, null],
    ["Alt+Shift+Right is not a move", alt("ArrowRight", { shiftKey: true }), 0, 0, null],
  ])("%s", (_what, key, col, index, expected) => {
    expect(cardKeyMove(key, columns, col, index)).toEqual(expected);
  });
});
