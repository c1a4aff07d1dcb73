import { describe, expect, test } from "vitest";
import { dropOnCard, dropOnColumn, spotOverCard, spotOverColumn, type DragInProgress, type DropSpot } from "./kanbanDrop";

const nothing: DragInProgress = { card: null, column: null, attribute: null };
const cardDrag: DragInProgress = { ...nothing, card: { columnId: "A", cardId: "c1" } };
const columnDrag: DragInProgress = { ...nothing, column: "A" };
const due = { kind: "due", value: "2025-03-01" } as const;
const attributeDrag: DragInProgress = { ...nothing, attribute: due };
const columnB = { columnId: "B", index: 1, cardCount: 3 };

describe("the spot a drag marks", () => {
  test.each<[string, DragInProgress, boolean, DropSpot | null]>([
    ["a column, left half: the gap before", columnDrag, false, { kind: "column-gap", index: 1 }],
    ["a column, right half: the gap after", columnDrag, true, { kind: "column-gap", index: 2 }],
    ["a card over a column's body: its end", cardDrag, true, { kind: "card-gap", columnId: "B", index: 3 }],
    ["an attribute over a column's body: nothing", attributeDrag, false, null],
    ["no drag", nothing, false, null],
  ])("over a column: %s", (_name, drag, rightHalf, spot) => {
    expect(spotOverColumn(drag, columnB, rightHalf)).toEqual(spot);
  });

  test.each<[string, DragInProgress, boolean, DropSpot | null]>([
    ["a card, upper half: the gap above", cardDrag, false, { kind: "card-gap", columnId: "B", index: 2 }],
    ["a card, lower half: the gap below", cardDrag, true, { kind: "card-gap", columnId: "B", index: 3 }],
    ["an attribute: the card itself", attributeDrag, true, { kind: "card", cardId: "c7" }],
    ["a column: nothing here (its column decides)", columnDrag, true, null],
  ])("over a card: %s", (_name, drag, lowerHalf, spot) => {
    expect(spotOverCard(drag, "B", "c7", 2, lowerHalf)).toEqual(spot);
  });
});

describe("what a drop does", () => {
  test.each<[string, DragInProgress, DropSpot | null, ReturnType<typeof dropOnColumn>]>([
    ["a column at the marked gap", columnDrag, { kind: "column-gap", index: 3 }, { kind: "move-column", columnId: "A", index: 3 }],
    ["a column with no gap marked: where the column is", columnDrag, null, { kind: "move-column", columnId: "A", index: 1 }],
    ["a card on a column's body: at its end", cardDrag, { kind: "card-gap", columnId: "B", index: 0 }, { kind: "move-card", fromColumnId: "A", cardId: "c1", toColumnId: "B", index: 3 }],
    ["an attribute on a column's body: nothing", attributeDrag, null, null],
  ])("on a column: %s", (_name, drag, marked, action) => {
    expect(dropOnColumn(drag, marked, columnB)).toEqual(action);
  });

  test.each<[string, DragInProgress, DropSpot | null, ReturnType<typeof dropOnCard>]>([
    ["a card at the line marked in this column", cardDrag, { kind: "card-gap", columnId: "B", index: 3 }, { kind: "move-card", fromColumnId: "A", cardId: "c1", toColumnId: "B", index: 3 }],
    // A line left over from another column is not where the user dropped.
    ["a card with the line marked in another column: this card's place", cardDrag, { kind: "card-gap", columnId: "C", index: 0 }, { kind: "move-card", fromColumnId: "A", cardId: "c1", toColumnId: "B", index: 2 }],
    ["a card with nothing marked: this card's place", cardDrag, null, { kind: "move-card", fromColumnId: "A", cardId: "c1", toColumnId: "B", index: 2 }],
    ["an attribute: copied onto this card", attributeDrag, { kind: "card", cardId: "c7" }, { kind: "attribute", attribute: due, cardId: "c7" }],
    ["a column: left to the column", columnDrag, null, null],
  ])("on a card: %s", (_name, drag, marked, action) => {
    expect(dropOnCard(drag, marked, "B", "c7", 2)).toEqual(action);
  });
});
