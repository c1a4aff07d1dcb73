import { useEffect, useRef, useState, type DragEvent } from "react";
import { getNote } from "../store";
import { noteExcerpt } from "../markdown";
import { confirmDialog, promptDialog } from "../ui/dialogs";
import { CalendarIcon, CheckIcon, GripVerticalIcon, LinkIcon, PlusIcon, Trash2Icon } from "../ui/icons";
import { checklistProgress } from "./checklist";
import { boardColor, boardColors } from "./colors";
import { formatCardDate, isDueSoon, isOverdue } from "./dates";
import { applyAttribute, clearDragSession, dragSession, type DraggedAttribute } from "./dragSession";
import {
  addCard, addColumn, deleteColumn, moveCard, moveColumn, renameColumn, setCardDone, setColumnColor,
} from "./model";
import type { BoardSnapshot, CardSnapshot, ColumnSnapshot } from "./records";

interface ColumnsProps {
  board: BoardSnapshot;
  onOpenCard: (columnId: string, cardId: string) => void;
  onOpenNote: (noteId: string) => void;
}

interface CardDrop {
  columnId: string;
  index: number;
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
  const [cardDrop, setCardDrop] = useState<CardDrop | null>(null);
  const [columnDrop, setColumnDrop] = useState<number | null>(null);
  const [attrDropCard, setAttrDropCard] = useState<string | null>(null);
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
    setCardDrop(null);
    setColumnDrop(null);
    setAttrDropCard(null);
  };

  const columnCount = board.columns.length;

  const onColumnDragOver = (e: DragEvent<HTMLElement>, col: ColumnSnapshot, colIndex: number) => {
    if (dragSession.column !== null) {
      e.preventDefault();
      const index = colIndex + (isRightOfMiddle(e) ? 1 : 0);
      if (index !== columnDrop) setColumnDrop(index);
    } else if (dragSession.card) {
      e.preventDefault();
      if (cardDrop?.columnId !== col.id || cardDrop.index !== col.cards.length) setCardDrop({ columnId: col.id, index: col.cards.length });
    }
  };

  const onColumnDrop = (e: DragEvent<HTMLElement>, col: ColumnSnapshot, colIndex: number) => {
    const { card, column } = dragSession;
    if (column !== null) {
      e.preventDefault();
      moveColumn(board.id, column, columnDrop ?? colIndex);
    } else if (card) {
      e.preventDefault();
      moveCard(board.id, card.columnId, card.cardId, col.id, col.cards.length);
    } else return;
    endDrag();
  };

  const cardHandlers = (col: ColumnSnapshot, card: CardSnapshot, index: number) => ({
    onDragStart: (e: DragEvent<HTMLElement>) => {
      clearDragSession();
      dragSession.card = { columnId: col.id, cardId: card.id };
      e.dataTransfer.effectAllowed = "move";
    },
    onDragEnd: endDrag,
    onDragOver: (e: DragEvent<HTMLElement>) => {
      if (dragSession.attribute) {
        e.preventDefault();
        e.stopPropagation();
        e.dataTransfer.dropEffect = "copy";
        if (attrDropCard !== card.id) setAttrDropCard(card.id);
      } else if (dragSession.card) {
        e.preventDefault();
        e.stopPropagation();
        const target = index + (isBelowMiddle(e) ? 1 : 0);
        if (cardDrop?.columnId !== col.id || cardDrop.index !== target) setCardDrop({ columnId: col.id, index: target });
      }
    },
    onDragLeave: () => {
      if (dragSession.attribute && attrDropCard === card.id) setAttrDropCard(null);
    },
    onDrop: (e: DragEvent<HTMLElement>) => {
      const { attribute, card: dragged } = dragSession;
      if (attribute) {
        e.preventDefault();
        e.stopPropagation();
        applyAttribute(board.id, col.id, card, attribute);
        dragSession.attribute = null;
        setAttrDropCard(null);
      } else if (dragged) {
        e.preventDefault();
        e.stopPropagation();
        const target = cardDrop?.columnId === col.id ? cardDrop.index : index;
        moveCard(board.id, dragged.columnId, dragged.cardId, col.id, target);
        endDrag();
      }
      // A column drag goes on to the column's own handler.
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
    setAttrDropCard(null);
  };

  // Over a drop line the current target holds, so the line does not chase the pointer.
  const holdTarget = (e: DragEvent<HTMLElement>) => {
    if (!dragSession.card) return;
    e.preventDefault();
    e.stopPropagation();
  };
  const dropLine = <div className="kanban-drop-line" onDragOver={holdTarget} />;

  return (
    <div className="kanban-columns">
      {board.columns.map((col, colIndex) => {
        const colour = boardColor(col.color, "");
        return (
          <div key={`${col.id}:${colIndex}`} className="kanban-col-wrap">
            {columnDrop === colIndex && dragSession.column !== null ? <div className="kanban-col-dropline" /> : null}
            <section
              className="kanban-column"
              aria-label={col.title}
              onDragOver={(e) => onColumnDragOver(e, col, colIndex)}
              onDrop={(e) => onColumnDrop(e, col, colIndex)}
            >
              <div className="kanban-col-head">
                <button
                  type="button"
                  className="kanban-col-grip"
                  draggable
                  title="Glisser pour réordonner la colonne"
                  aria-label="Réordonner la colonne"
                  onDragStart={(e) => {
                    clearDragSession();
                    dragSession.column = col.id;
                    e.dataTransfer.effectAllowed = "move";
                  }}
                  onDragEnd={endDrag}
                >
                  <GripVerticalIcon width={14} />
                </button>
                <button
                  type="button"
                  className="kanban-col-dot"
                  style={{ background: colour || "transparent" }}
                  data-empty={colour ? undefined : ""}
                  title="Couleur de statut"
                  aria-label="Couleur de statut"
                  onClick={() => setColorMenu((open) => (open === col.id ? null : col.id))}
                />
                <span
                  className="kanban-col-title"
                  onDoubleClick={async () => {
                    const answer = await promptDialog({ title: "Renommer la colonne", defaultValue: col.title });
                    const title = answer?.trim();
                    if (title) renameColumn(board.id, col.id, title);
                  }}
                >
                  {col.title}
                </span>
                <span className="kanban-col-count">{col.cards.length}</span>
                <button
                  type="button"
                  className="icon-btn sm"
                  title="Supprimer la colonne"
                  aria-label="Supprimer la colonne"
                  onClick={async () => {
                    const ok = await confirmDialog({
                      title: "Supprimer la colonne ?",
                      message: `« ${col.title} » et ses ${col.cards.length} carte(s) seront supprimées.`,
                      confirmLabel: "Supprimer",
                      danger: true,
                    });
                    if (ok) deleteColumn(board.id, col.id);
                  }}
                >
                  <Trash2Icon width={14} />
                </button>
                {colorMenu === col.id ? (
                  <div className="kanban-color-pop" role="menu">
                    {boardColors.map((c) => (
                      <button
                        key={c.key}
                        type="button"
                        role="menuitemradio"
                        aria-checked={col.color === c.key}
                        className={col.color === c.key ? "kanban-swatch active" : "kanban-swatch"}
                        style={{ background: c.color }}
                        data-empty={c.key === "" ? "" : undefined}
                        title={c.key === "" ? "aucune" : c.key}
                        aria-label={c.key === "" ? "aucune" : c.key}
                        onClick={() => {
                          setColumnColor(board.id, col.id, c.key);
                          setColorMenu(null);
                        }}
                      />
                    ))}
                  </div>
                ) : null}
              </div>
              <div className="kanban-cards">
                {col.cards.map((card, index) => (
                  <KanbanCardSlot key={`${card.id}:${index}`} showLine={cardDrop?.columnId === col.id && cardDrop.index === index} line={dropLine}>
                    <KanbanCard
                      card={card}
                      columnColor={colour}
                      attrDrop={attrDropCard === card.id}
                      handlers={cardHandlers(col, card, index)}
                      onOpen={() => onOpenCard(col.id, card.id)}
                      onToggleDone={() => setCardDone(board.id, col.id, card.id, !card.done)}
                      onOpenNote={onOpenNote}
                      onAttributeDragStart={startAttributeDrag}
                      onAttributeDragEnd={endAttributeDrag}
                    />
                  </KanbanCardSlot>
                ))}
                {cardDrop?.columnId === col.id && cardDrop.index === col.cards.length ? dropLine : null}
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
      {columnDrop === columnCount && dragSession.column !== null ? <div className="kanban-col-dropline" /> : null}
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
