import { useState, type DragEvent } from "react";
import { applyAttribute, clearDragSession, dragSession, type DraggedAttribute } from "./dragSession";
import { dropOnCard, dropOnColumn, sameSpot, spotOverCard, spotOverColumn, type DropAction, type DropSpot } from "./kanbanDrop";
import { moveCard, moveColumn } from "./model";
import type { BoardSnapshot, CardSnapshot, ColumnSnapshot } from "./records";

const isBelowMiddle = (e: DragEvent<HTMLElement>) => {
  const r = e.currentTarget.getBoundingClientRect();
  return e.clientY > r.top + r.height / 2;
};
const isRightOfMiddle = (e: DragEvent<HTMLElement>) => {
  const r = e.currentTarget.getBoundingClientRect();
  return e.clientX > r.left + r.width / 2;
};

/**
 * Every drag on a board: cards between columns, columns by their grip, attributes onto cards. The spot to
 * mark and the drop's action are decided in `kanbanDrop`; this measures the pointer's half and applies.
 */
export function useKanbanDrag(board: BoardSnapshot) {
  const [spot, setSpot] = useState<DropSpot | null>(null);
  const mark = (next: DropSpot | null) => setSpot((current) => (sameSpot(current, next) ? current : next));
  const endDrag = () => {
    clearDragSession();
    setSpot(null);
  };

  const place = (col: ColumnSnapshot, colIndex: number) => ({ columnId: col.id, index: colIndex, cardCount: col.cards.length });

  const perform = (action: DropAction | null, e: DragEvent<HTMLElement>, col: ColumnSnapshot, card?: CardSnapshot) => {
    if (!action) return false;
    e.preventDefault();
    if (action.kind === "move-column") moveColumn(board.id, action.columnId, action.index);
    else if (action.kind === "move-card") moveCard(board.id, action.fromColumnId, action.cardId, action.toColumnId, action.index);
    else if (card) applyAttribute(board.id, col.id, card, action.attribute);
    return true;
  };

  const onColumnDragOver = (e: DragEvent<HTMLElement>, col: ColumnSnapshot, colIndex: number) => {
    const next = spotOverColumn(dragSession, place(col, colIndex), isRightOfMiddle(e));
    if (!next) return;
    e.preventDefault();
    mark(next);
  };

  const onColumnDrop = (e: DragEvent<HTMLElement>, col: ColumnSnapshot, colIndex: number) => {
    if (perform(dropOnColumn(dragSession, spot, place(col, colIndex)), e, col)) endDrag();
  };

  const cardHandlers = (col: ColumnSnapshot, card: CardSnapshot, index: number) => ({
    onDragStart: (e: DragEvent<HTMLElement>) => {
      clearDragSession();
      dragSession.card = { columnId: col.id, cardId: card.id };
      e.dataTransfer.effectAllowed = "move";
    },
    onDragEnd: endDrag,
    onDragOver: (e: DragEvent<HTMLElement>) => {
      const next = spotOverCard(dragSession, col.id, card.id, index, isBelowMiddle(e));
      if (!next) return;
      e.preventDefault();
      e.stopPropagation();
      if (next.kind === "card") e.dataTransfer.dropEffect = "copy";
      mark(next);
    },
    onDragLeave: () => {
      if (spot?.kind === "card" && spot.cardId === card.id) setSpot(null);
    },
    onDrop: (e: DragEvent<HTMLElement>) => {
      // A column drag goes on to the column's own handler.
      const action = dropOnCard(dragSession, spot, col.id, card.id, index);
      if (!perform(action, e, col, card)) return;
      e.stopPropagation();
      if (action?.kind === "attribute") {
        dragSession.attribute = null;
        setSpot(null);
      } else endDrag();
    },
  });

  const startAttributeDrag = (e: DragEvent<HTMLElement>, attribute: DraggedAttribute, text: string) => {
    e.stopPropagation();
    clearDragSession();
    dragSession.attribute = attribute;
    e.dataTransfer.effectAllowed = "copy";
    e.dataTransfer.setData("text/plain", text);
  };
  const endAttributeDrag = () => {
    dragSession.attribute = null;
    setSpot(null);
  };

  // Over a drop line the current target holds, so the line does not chase the pointer.
  const holdTarget = (e: DragEvent<HTMLElement>) => {
    if (!dragSession.card) return;
    e.preventDefault();
    e.stopPropagation();
  };
  const dropLine = <div className="kanban-drop-line" onDragOver={holdTarget} />;
  const columnGapAt = (index: number) => spot?.kind === "column-gap" && spot.index === index && dragSession.column !== null;
  const cardGapAt = (columnId: string, index: number) => spot?.kind === "card-gap" && spot.columnId === columnId && spot.index === index;

  return {
    endDrag, onColumnDragOver, onColumnDrop, cardHandlers, startAttributeDrag, endAttributeDrag, dropLine, columnGapAt, cardGapAt,
    /** The card an attribute would be dropped on. */
    attributeTarget: spot?.kind === "card" ? spot.cardId : null,
  };
}
