/**
 * Moving a card from the keyboard: Alt+Left and Alt+Right take it to the column beside, at the same
 * height (or the end of a shorter column); Alt+Up and Alt+Down move it within its column.
 */

export interface CardKeyMove {
  toColumnId: string;
  /** The gap of the target column the card goes to, counted before the move (as `moveCard` counts). */
  index: number;
}

type Key = Pick<KeyboardEvent, "key" | "altKey" | "ctrlKey" | "metaKey" | "shiftKey">;

export const cardMoveKeys = "Alt+ArrowLeft Alt+ArrowRight Alt+ArrowUp Alt+ArrowDown";

/** The move a key asks for the card at `index` of column `col` among `columns` (their card counts), or null. */
export function cardKeyMove(e: Key, columns: readonly { id: string; cardCount: number }[], col: number, index: number): CardKeyMove | null {
  if (!e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return null;
  const here = columns[col];
  if (!here) return null;
  switch (e.key) {
    case "ArrowUp":
      return index > 0 ? { toColumnId: here.id, index: index - 1 } : null;
    case "ArrowDown":
      return index < here.cardCount - 1 ? { toColumnId: here.id, index: index + 2 } : null;
    case "ArrowLeft":
    case "ArrowRight": {
      const to = columns[col + (e.key === "ArrowLeft" ? -1 : 1)];
      return to ? { toColumnId: to.id, index: Math.min(index, to.cardCount) } : null;
    }
    default:
      return null;
  }
}
