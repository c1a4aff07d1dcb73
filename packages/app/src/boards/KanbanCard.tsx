import type { DragEvent, KeyboardEvent } from "react";
import { getNote } from "../store";
import { noteExcerpt } from "../markdown";
import { CalendarIcon, CheckIcon, LinkIcon } from "../ui/icons";
import { checklistProgress } from "./checklist";
import { boardColor } from "./colors";
import { formatCardDate, isDueSoon, isOverdue } from "./dates";
import { cardMoveKeys } from "./cardKeys";
import type { DraggedAttribute } from "./dragSession";
import type { CardSnapshot } from "./records";

interface CardProps {
  card: CardSnapshot;
  columnColor: string;
  attrDrop: boolean;
  handlers: Record<"onDragStart" | "onDragEnd" | "onDragOver" | "onDragLeave" | "onDrop", (e: DragEvent<HTMLElement>) => void>;
  onOpen: () => void;
  /** A key pressed on the card itself; answers whether it moved the card. */
  onMoveKey: (e: KeyboardEvent<HTMLElement>) => boolean;
  onToggleDone: () => void;
  onOpenNote: (noteId: string) => void;
  onAttributeDragStart: (e: DragEvent<HTMLElement>, attribute: DraggedAttribute, text: string) => void;
  onAttributeDragEnd: () => void;
}

/** A card on the board: its check, labels, date, sub-tasks and linked note, each attribute draggable onto another card. */
export function KanbanCard({ card, columnColor, attrDrop, handlers, onOpen, onMoveKey, onToggleDone, onOpenNote, onAttributeDragStart, onAttributeDragEnd }: CardProps) {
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
      data-card-id={card.id}
      aria-keyshortcuts={cardMoveKeys}
      onClick={onOpen}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget) return;
        if (e.key === "Enter") onOpen();
        else if (onMoveKey(e)) e.preventDefault();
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
