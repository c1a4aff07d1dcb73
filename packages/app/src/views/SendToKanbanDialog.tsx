import { useEffect, useRef, useState } from "react";
import { addCard, createBoard, getBoard, listBoards, useBoardsVersion } from "../boards";
import { XIcon } from "../ui/icons";
import { useReturnFocus } from "../ui/useReturnFocus";
import "../boards/kanban.css";

export interface SendToKanbanDialogProps {
  noteId: string;
  /** The card title: the note's title, or "Sans titre" for a blank one. */
  noteTitle: string;
  onClose: () => void;
}

/** The card title a note gets on a board. */
export function cardTitleForNote(title: string): string {
  return title.trim() ? title : "Sans titre";
}

/** Adds one card linked to the note at the end of the column the user picks. */
export function SendToKanbanDialog({ noteId, noteTitle, onClose }: SendToKanbanDialogProps) {
  useBoardsVersion();
  const [done, setDone] = useState<string | null>(null);
  const panel = useRef<HTMLDivElement>(null);
  useReturnFocus(panel);
  useEffect(() => panel.current?.focus(), []);

  const send = (boardId: string, columnId: string) => {
    const board = getBoard(boardId);
    const column = board?.columns.find((c) => c.id === columnId);
    if (!board || !column) return;
    if (addCard(boardId, columnId, noteTitle, "", { noteId })) setDone(`Ajoutée à « ${board.name} › ${column.title} ».`);
  };
  const createAndSend = () => {
    const board = getBoard(createBoard());
    const first = board?.columns[0];
    if (board && first) send(board.id, first.id);
  };

  const boards = listBoards();
  let body: JSX.Element;
  if (done !== null) {
    body = (
      <div className="kanban-picker-done">
        <p>{done}</p>
        <button type="button" className="primary-btn" onClick={onClose}>
          Fermer
        </button>
      </div>
    );
  } else if (boards.length === 0) {
    body = (
      <div className="kanban-picker-empty">
        <p>Aucun tableau pour l'instant.</p>
        <button type="button" className="primary-btn" onClick={createAndSend}>
          Créer un tableau et l'y ajouter
        </button>
      </div>
    );
  } else {
    body = (
      <div className="kanban-picker-list">
        <p>Choisissez la colonne de destination :</p>
        {boards.map((summary) => {
          const board = getBoard(summary.id);
          return (
            <div key={summary.id} className="kanban-picker-board">
              <div className="kanban-picker-board-name">{summary.name}</div>
              <div className="kanban-picker-cols">
                {(board?.columns ?? []).map((col, i) => (
                  <button key={`${col.id}:${i}`} type="button" className="ghost-btn sm" onClick={() => send(summary.id, col.id)}>
                    {col.title}
                  </button>
                ))}
              </div>
            </div>
          );
        })}
      </div>
    );
  }

  return (
    // A press that starts on the backdrop closes; one inside the panel never does.
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={panel}
        tabIndex={-1}
        className="kanban-picker"
        role="dialog"
        aria-label="Envoyer vers un Kanban"
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onClose();
          }
        }}
      >
        <div className="kanban-picker-head">
          <h2>Envoyer « {noteTitle} » vers un Kanban</h2>
          <button type="button" className="icon-btn" aria-label="Fermer" onClick={onClose}>
            <XIcon />
          </button>
        </div>
        {body}
      </div>
    </div>
  );
}
