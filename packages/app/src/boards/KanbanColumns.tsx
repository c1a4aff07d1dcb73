import { useState } from "react";
import { PlusIcon } from "../ui/icons";
import { AddCardField } from "./AddCardField";
import { boardColor } from "./colors";
import { KanbanCard } from "./KanbanCard";
import { KanbanColumnHead } from "./KanbanColumnHead";
import { cardKeyMove } from "./cardKeys";
import { addCard, addColumn, moveCard, setCardDone } from "./model";
import type { BoardSnapshot } from "./records";
import { useColorMenu } from "./useColorMenu";
import { useKanbanDrag } from "./useKanbanDrag";

interface ColumnsProps {
  board: BoardSnapshot;
  onOpenCard: (columnId: string, cardId: string) => void;
  onOpenNote: (noteId: string) => void;
}

/** The moved card is drawn anew in its new place: the focus follows it there. */
function refocusCard(cardId: string): void {
  requestAnimationFrame(() => document.querySelector<HTMLElement>(`.kanban-card[data-card-id="${CSS.escape(cardId)}"]`)?.focus());
}

/** The board's columns side by side, with every drag: cards between columns, columns by their grip, attributes. */
export function KanbanColumns({ board, onOpenCard, onOpenNote }: ColumnsProps) {
  const [colorMenu, setColorMenu] = useColorMenu();
  const [adding, setAdding] = useState<string | null>(null);
  const { endDrag, onColumnDragOver, onColumnDrop, cardHandlers, startAttributeDrag, endAttributeDrag, dropLine, columnGapAt, cardGapAt, attributeTarget } =
    useKanbanDrag(board);
  const columnCount = board.columns.length;

  return (
    <div className="kanban-columns">
      {board.columns.map((col, colIndex) => {
        const colour = boardColor(col.color, "");
        return (
          <div key={`${col.id}:${colIndex}`} className="kanban-col-wrap">
            {columnGapAt(colIndex) ? <div className="kanban-col-dropline" /> : null}
            <section
              className="kanban-column"
              aria-label={col.title}
              onDragOver={(e) => onColumnDragOver(e, col, colIndex)}
              onDrop={(e) => onColumnDrop(e, col, colIndex)}
            >
              <KanbanColumnHead
                boardId={board.id}
                column={col}
                colour={colour}
                colorMenuOpen={colorMenu === col.id}
                onToggleColorMenu={() => setColorMenu((open) => (open === col.id ? null : col.id))}
                onCloseColorMenu={() => setColorMenu(null)}
                onGripDragEnd={endDrag}
              />
              <div className="kanban-cards">
                {col.cards.map((card, index) => (
                  <KanbanCardSlot key={`${card.id}:${index}`} showLine={cardGapAt(col.id, index)} line={dropLine}>
                    <KanbanCard
                      card={card}
                      columnColor={colour}
                      attrDrop={attributeTarget === card.id}
                      handlers={cardHandlers(col, card, index)}
                      onOpen={() => onOpenCard(col.id, card.id)}
                      onMoveKey={(e) => {
                        const places = board.columns.map((c) => ({ id: c.id, cardCount: c.cards.length }));
                        const move = cardKeyMove(e, places, colIndex, index);
                        if (!move) return false;
                        moveCard(board.id, col.id, card.id, move.toColumnId, move.index);
                        refocusCard(card.id);
                        return true;
                      }}
                      onToggleDone={() => setCardDone(board.id, col.id, card.id, !card.done)}
                      onOpenNote={onOpenNote}
                      onAttributeDragStart={startAttributeDrag}
                      onAttributeDragEnd={endAttributeDrag}
                    />
                  </KanbanCardSlot>
                ))}
                {cardGapAt(col.id, col.cards.length) ? dropLine : null}
              </div>
              <div className="kanban-col-foot">
                {adding === col.id ? (
                  <AddCardField
                    onAdd={(title) => addCard(board.id, col.id, title)}
                    onClose={() => setAdding((a) => (a === col.id ? null : a))}
                  />
                ) : (
                  <button type="button" className="kanban-add-btn" onClick={() => setAdding(col.id)}>
                    <PlusIcon width={14} /> Ajouter une carte
                  </button>
                )}
              </div>
            </section>
          </div>
        );
      })}
      {columnGapAt(columnCount) ? <div className="kanban-col-dropline" /> : null}
      <button type="button" className="kanban-add-column" title="Ajouter une colonne" onClick={() => addColumn(board.id)}>
        <PlusIcon width={14} /> Colonne
      </button>
    </div>
  );
}

function KanbanCardSlot({ showLine, line, children }: { showLine: boolean; line: JSX.Element; children: JSX.Element }) {
  return (
    <>
      {showLine ? line : null}
      {children}
    </>
  );
}
