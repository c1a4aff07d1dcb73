import type { DraggedAttribute } from "./dragSession";

/**
 * Where a drag over the board would land and what a drop does, decided from the drag in progress and
 * the pointer's half of the element under it; the view only measures and applies.
 */

export interface DragInProgress {
  card: { columnId: string; cardId: string } | null;
  column: string | null;
  attribute: DraggedAttribute | null;
}

/** The spot the board marks while dragging: a gap between columns, a gap between cards, or a card. */
export type DropSpot =
  | { kind: "column-gap"; index: number }
  | { kind: "card-gap"; columnId: string; index: number }
  | { kind: "card"; cardId: string };

export type DropAction =
  | { kind: "move-column"; columnId: string; index: number }
  | { kind: "move-card"; fromColumnId: string; cardId: string; toColumnId: string; index: number }
  | { kind: "attribute"; attribute: DraggedAttribute; cardId: string };

export interface ColumnPlace {
  columnId: string;
  /** The column's index among the board's columns. */
  index: number;
  cardCount: number;
}

/** Over a column's body: a column drag aims at the gap on the pointer's side, a card drag at its end. */
export function spotOverColumn(drag: DragInProgress, column: ColumnPlace, rightHalf: boolean): DropSpot | null {
  if (drag.column !== null) return { kind: "column-gap", index: column.index + (rightHalf ? 1 : 0) };
  if (drag.card) return { kind: "card-gap", columnId: column.columnId, index: column.cardCount };
  return null;
}

/** Over a card: an attribute aims at the card itself, a card drag at the gap on the pointer's side. */
export function spotOverCard(drag: DragInProgress, columnId: string, cardId: string, index: number, lowerHalf: boolean): DropSpot | null {
  if (drag.attribute) return { kind: "card", cardId };
  if (drag.card) return { kind: "card-gap", columnId, index: index + (lowerHalf ? 1 : 0) };
  return null;
}

export const sameSpot = (a: DropSpot | null, b: DropSpot | null): boolean => JSON.stringify(a) === JSON.stringify(b);

/** A drop on a column's body: at the marked gap when there is one, else where the column is. */
export function dropOnColumn(drag: DragInProgress, marked: DropSpot | null, column: ColumnPlace): DropAction | null {
  if (drag.column !== null) {
    const index = marked?.kind === "column-gap" ? marked.index : column.index;
    return { kind: "move-column", columnId: drag.column, index };
  }
  if (drag.card) {
    return { kind: "move-card", fromColumnId: drag.card.columnId, cardId: drag.card.cardId, toColumnId: column.columnId, index: column.cardCount };
  }
  return null;
}

/**
 * A drop on a card: an attribute is copied onto it; a card goes to the gap marked in this column (the
 * line the user saw), or takes this card's place. A column drag is left to the column's own drop.
 */
export function dropOnCard(drag: DragInProgress, marked: DropSpot | null, columnId: string, cardId: string, index: number): DropAction | null {
  if (drag.attribute) return { kind: "attribute", attribute: drag.attribute, cardId };
  if (drag.card) {
    const target = marked?.kind === "card-gap" && marked.columnId === columnId ? marked.index : index;
    return { kind: "move-card", fromColumnId: drag.card.columnId, cardId: drag.card.cardId, toColumnId: columnId, index: target };
  }
  return null;
}
