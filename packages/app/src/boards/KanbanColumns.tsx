import { useEffect, useRef, useState, type DragEvent } from "react";
import { getNote } from "../store";
import { noteExcerpt } from "../markdown";
import { CalendarIcon, CheckIcon, LinkIcon, PlusIcon } from "../ui/icons";
import { checklistProgress } from "./checklist";
import { boardColor } from "./colors";
import { formatCardDate, isDueSoon, isOverdue } from "./dates";
import { applyAttribute, clearDragSession, dragSession, type DraggedAttribute } from "./dragSession";
import { KanbanColumnHead } from "./KanbanColumnHead";
import { dropOnCard, dropOnColumn, sameSpot, spotOverCard, spotOverColumn, type DropAction, type DropSpot } from "./kanbanDrop";
import { addCard, addColumn, moveCard, moveColumn, setCardDone } from "./model";
import type { BoardSnapshot, CardSnapshot, ColumnSnapshot } from "./records";

interface ColumnsProps {
  board: BoardSnapshot;
  onOpenCard: (columnId: string, cardId: string) => void;
  onOpenNote: (noteId: string) => void;
}

const isBelowMiddle = (e: DragEvent<HTMLElement>) => {
  const r = e.currentTarget.getBoundingClientRect();
  return e.clientY > r.top + r.height / 2;
};
const isRightOfMiddle = (e: DragEvent<HTMLElement>) => {
  const r = e.currentTarget.getBoundingClientRect();
  return e.clientX > r.left + r.width / 2;
};

/** The board's columns side by side, with every drag: cards between columns, columns by their grip, attributes. */
export function KanbanColumns({ board, onOpenCard, onOpenNote }: ColumnsProps) {
  const [spot, setSpot] = useState<DropSpot | null>(null);
  const mark = (next: DropSpot | null) => setSpot((current) => (sameSpot(current, next) ? current : next));
  const [colorMenu, setColorMenu] = useState<string | null>(null);
  const [adding, setAdding] = useState<string | null>(null);

  // A press anywhere outside the colour menus and their dots closes the open menu.
  useEffect(() => {
    if (colorMenu === null) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Element | null;
      if (!target?.closest?.(".kanban-color-pop, .kanban-col-dot")) setColorMenu(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setColorMenu(null);
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [colorMenu]);

  const endDrag = () => {
    clearDragSession();
    setSpot(null);
  };

  const columnCount = board.columns.length;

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
                      attrDrop={spot?.kind === "card" && spot.cardId === card.id}
                      handlers={cardHandlers(col, card, index)}
                      onOpen={() => onOpenCard(col.id, card.id)}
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

/** Enter adds and stays open for the next card; leaving adds what was typed and closes; Escape drops it. */
function AddCardField({ onAdd, onClose }: { onAdd: (title: string) => void; onClose: () => void }) {
  const [text, setText] = useState("");
  const latest = useRef("");
  latest.current = text;
  const add = () => {
    if (latest.current.trim()) onAdd(latest.current);
    latest.current = "";
    setText("");
  };
  return (
    <form
      className="kanban-add-card"
      onSubmit={(e) => {
        e.preventDefault();
        add();
      }}
    >
      <input
        autoFocus
        value={text}
        placeholder="Titre de la carte"
        aria-label="Titre de la carte"
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            latest.current = "";
            setText("");
            onClose();
          }
        }}
        onBlur={() => {
          add();
          onClose();
        }}
      />
    </form>
  );
}

interface CardProps {
  card: CardSnapshot;
  columnColor: string;
  attrDrop: boolean;
  handlers: Record<"onDragStart" | "onDragEnd" | "onDragOver" | "onDragLeave" | "onDrop", (e: DragEvent<HTMLElement>) => void>;
  onOpen: () => void;
  onToggleDone: () => void;
  onOpenNote: (noteId: string) => void;
  onAttributeDragStart: (e: DragEvent<HTMLElement>, attribute: DraggedAttribute, text: string) => void;
  onAttributeDragEnd: () => void;
}

function KanbanCard({ card, columnColor, attrDrop, handlers, onOpen, onToggleDone, onOpenNote, onAttributeDragStart, onAttributeDragEnd }: CardProps) {
  const overdue = isOverdue(card.due, card.done);
  const classes = ["kanban-card"];
  if (card.done) classes.push("done");
  if (isDueSoon(card.due, card.done)) classes.push("due-soon");
  if (overdue) classes.push("overdue");
  if (attrDrop) classes.push("attr-drop");
  const progress = checklistProgress(card.content);
  const note = card.noteId ? getNote(card.noteId) : null;
  const noteTitle = note ? note.title || "Note" : "";
  const showMeta = card.due !== "" || progress.total > 0 || note !== null;
  const snippet = card.content.trim() && progress.total === 0 ? noteExcerpt(card.content, 120) : "";

  return (
    <article
      className={classes.join(" ")}
      style={columnColor ? { borderLeft: `3px solid ${columnColor}` } : undefined}
      draggable
      tabIndex={0}
      onClick={onOpen}
      onKeyDown={(e) => {
        if (e.key === "Enter" && e.target === e.currentTarget) onOpen();
      }}
      {...handlers}
    >
      <button
        type="button"
        className="kanban-card-check"
        title={card.done ? "Marquer à faire" : "Marquer terminé"}
        aria-label={card.done ? "Marquer à faire" : "Marquer terminé"}
        aria-pressed={card.done}
        onClick={(e) => {
          e.stopPropagation();
          onToggleDone();
        }}
      >
        {card.done ? <CheckIcon width={12} /> : null}
      </button>
      <div className="kanban-card-main">
        {card.labels.length > 0 ? (
          <div className="kanban-card-labels">
            {card.labels.map((label, i) => (
              <span
                key={i}
                className="kanban-label kanban-attr"
                style={{ background: boardColor(label.color, "var(--fg-faint)") }}
                draggable
                title={`${label.text || "étiquette"} — glisser sur une autre carte pour l'y ajouter`}
                onDragStart={(e) => onAttributeDragStart(e, { kind: "label", label }, label.text)}
                onDragEnd={onAttributeDragEnd}
              >
                {label.text}
              </span>
            ))}
          </div>
        ) : null}
        <div className="kanban-card-title">{card.title}</div>
        {showMeta ? (
          <div className="kanban-card-meta">
            {card.due !== "" ? (
              <span
                className={overdue ? "kanban-due kanban-attr overdue" : "kanban-due kanban-attr"}
                draggable
                title={`${overdue ? "En retard" : "Échéance"} — glisser sur une autre carte pour copier la date`}
                onDragStart={(e) => onAttributeDragStart(e, { kind: "due", value: card.due }, card.due)}
                onDragEnd={onAttributeDragEnd}
              >
                <CalendarIcon width={12} /> {formatCardDate(card.due)}
              </span>
            ) : null}
            {progress.total > 0 ? (
              <span className={progress.done === progress.total ? "kanban-checkprog complete" : "kanban-checkprog"} title="Sous-tâches">
                <CheckIcon width={12} /> {progress.done}/{progress.total}
              </span>
            ) : null}
            {note ? (
              <button
                type="button"
                className="kanban-note-link kanban-attr"
                draggable
                title={`Ouvrir « ${noteTitle} » — glisser sur une autre carte pour l'y lier`}
                onClick={(e) => {
                  e.stopPropagation();
                  onOpenNote(note.id);
                }}
                onDragStart={(e) => onAttributeDragStart(e, { kind: "note", value: note.id }, note.id)}
                onDragEnd={onAttributeDragEnd}
              >
                <LinkIcon width={12} /> {noteTitle}
              </button>
            ) : null}
          </div>
        ) : null}
        {snippet ? <div className="kanban-card-snippet">{snippet}</div> : null}
      </div>
    </article>
  );
}
