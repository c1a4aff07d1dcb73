import { updateCard } from "./model";
import type { CardLabel, CardSnapshot } from "./records";

/** A card attribute dragged onto another card, which receives a copy of it. */
export type DraggedAttribute = { kind: "due"; value: string } | { kind: "note"; value: string } | { kind: "label"; label: CardLabel };

/**
 * The drags in progress, held page-wide rather than in component state so that a re-render in the middle
 * of a drag (a replicated change, a hover highlight) neither starts nor ends one. At most one kind is set.
 */
export const dragSession: {
  card: { columnId: string; cardId: string } | null;
  column: string | null;
  attribute: DraggedAttribute | null;
} = { card: null, column: null, attribute: null };

export function clearDragSession(): void {
  dragSession.card = null;
  dragSession.column = null;
  dragSession.attribute = null;
}

/** The dropped attribute, written onto the card: the due date alone, the linked note, or one more label. */
export function applyAttribute(boardId: string, columnId: string, card: CardSnapshot, attribute: DraggedAttribute): void {
  switch (attribute.kind) {
    case "due":
      updateCard(boardId, columnId, card.id, { due: attribute.value });
      break;
    case "note":
      updateCard(boardId, columnId, card.id, { noteId: attribute.value });
      break;
    case "label": {
      const { color, text } = attribute.label;
      if (card.labels.some((l) => l.color === color && l.text === text)) return;
      updateCard(boardId, columnId, card.id, { labels: [...card.labels, { color, text }] });
      break;
    }
  }
}
