import { useState } from "react";
import { findOrCreateNoteByTitle, getNote, listNotes } from "../store";
import { LinkIcon, Trash2Icon } from "../ui/icons";
import { CardDateField } from "./CardDateField";
import { appendChecklistItem, listChecklist, toggleChecklistItem } from "./checklist";
import { boardColor, labelColorKeys } from "./colors";
import { deleteCard, setCardDone, updateCard } from "./model";
import type { CardLabel, CardSnapshot } from "./records";

export interface EditorState {
  columnId: string;
  cardId: string;
  title: string;
  content: string;
  /** Fields typed in since they were last written: only those are written back. */
  dirty: { title: boolean; content: boolean };
}

export function openEditorState(columnId: string, card: CardSnapshot): EditorState {
  return { columnId, cardId: card.id, title: card.title, content: card.content, dirty: { title: false, content: false } };
}

interface CardEditorProps {
  boardId: string;
  /** The stored card, read afresh at every render. */
  card: CardSnapshot;
  state: EditorState;
  onChange: (next: EditorState) => void;
  onClose: () => void;
  onOpenNote: (noteId: string) => void;
}

/**
 * Writes the working copies of title and description that were typed in. A field left untouched is not
 * written, so an edit of the same card from another device is not overwritten by a stale copy; a title
 * emptied to blanks is not written either, and the card keeps the title it had.
 */
export function writeWorkingCopies(
  boardId: string,
  state: EditorState,
  fields: readonly ("title" | "content")[] = ["title", "content"],
): EditorState {
  const patch: { title?: string; content?: string } = {};
  const dirty = { ...state.dirty };
  for (const field of fields) {
    if (!dirty[field]) continue;
    dirty[field] = false;
    if (field === "title" && !state.title.trim()) continue;
    patch[field] = state[field];
  }
  if (patch.title !== undefined || patch.content !== undefined) updateCard(boardId, state.columnId, state.cardId, patch);
  return { ...state, dirty };
}

export function CardEditor({ boardId, card, state, onChange, onClose, onOpenNote }: CardEditorProps) {
  const [newTask, setNewTask] = useState("");
  const [linkText, setLinkText] = useState("");
  const { columnId } = state;
  const write = (patch: Parameters<typeof updateCard>[3]) => updateCard(boardId, columnId, card.id, patch);
  const writeLabels = (labels: CardLabel[]) => write({ labels });
  const close = () => {
    writeWorkingCopies(boardId, state);
    onClose();
  };
  const setContentNow = (content: string) => {
    write({ content });
    onChange({ ...state, content, dirty: { ...state.dirty, content: false } });
  };

  const items = listChecklist(state.content);
  const done = items.filter((i) => i.done).length;
  const note = card.noteId ? getNote(card.noteId) : null;
  const noteTitle = note ? note.title || "Note" : "";

  return (
    // A press that starts on the backdrop closes; a text selection dragged out of a field does not.
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div
        className="kanban-card-editor"
        role="dialog"
        aria-label="Modifier la carte"
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            close();
          }
        }}
      >
        <input
          className="kanban-editor-title"
          autoFocus
          placeholder="Titre"
          aria-label="Titre"
          value={state.title}
          onChange={(e) => onChange({ ...state, title: e.target.value, dirty: { ...state.dirty, title: true } })}
          onBlur={() => {
            const written = writeWorkingCopies(boardId, state, ["title"]);
            onChange(state.title.trim() ? written : { ...written, title: card.title });
          }}
        />

        <div className="kanban-editor-labels">
          {card.labels.map((label, i) => (
            <span key={i} className="kanban-label editing" style={{ background: boardColor(label.color, "var(--fg-faint)") }}>
              <input
                value={label.text}
                placeholder="étiquette"
                aria-label="Texte de l'étiquette"
                onChange={(e) => writeLabels(card.labels.map((l, j) => (j === i ? { ...l, text: e.target.value } : l)))}
              />
              <button type="button" aria-label="Retirer l'étiquette" onClick={() => writeLabels(card.labels.filter((_, j) => j !== i))}>
                ×
              </button>
            </span>
          ))}
          <span className="kanban-label-add">
            {labelColorKeys.map((key) => (
              <button
                key={key}
                type="button"
                className="kanban-swatch sm"
                style={{ background: boardColor(key) }}
                title={`Ajouter une étiquette ${key}`}
                aria-label={`Ajouter une étiquette ${key}`}
                onClick={() => writeLabels([...card.labels, { color: key, text: "" }])}
              />
            ))}
          </span>
        </div>

        <div className="kanban-editor-dates">
          <CardDateField label="Début" field="start" value={card.start} other={card.due} onWrite={(start) => write({ start })} />
          <CardDateField label="Échéance" field="due" value={card.due} other={card.start} onWrite={(due) => write({ due })} />
          <label className="kanban-editor-done">
            <input type="checkbox" checked={card.done} onChange={(e) => setCardDone(boardId, columnId, card.id, e.target.checked)} />
            Terminé
          </label>
        </div>

        <textarea
          className="kanban-editor-body"
          rows={5}
          placeholder="Description (Markdown, `- [ ]` pour des sous-tâches)…"
          aria-label="Description"
          value={state.content}
          onChange={(e) => onChange({ ...state, content: e.target.value, dirty: { ...state.dirty, content: true } })}
          onBlur={() => onChange(writeWorkingCopies(boardId, state, ["content"]))}
        />

        <div className="kanban-editor-checklist">
          <div className="kanban-check-head">
            Sous-tâches{" "}
            {items.length > 0 ? (
              <em>
                {done}/{items.length}
              </em>
            ) : null}
          </div>
          {items.length > 0 ? (
            <div className="kanban-check-bar">
              <div style={{ width: `${(done / items.length) * 100}%` }} />
            </div>
          ) : null}
          {items.map((item) => (
            <label key={item.index} className={item.done ? "kanban-check-item done" : "kanban-check-item"}>
              <input type="checkbox" checked={item.done} onChange={() => setContentNow(toggleChecklistItem(state.content, item.index))} />
              <span>{item.text}</span>
            </label>
          ))}
          <input
            className="kanban-check-add"
            placeholder="+ Ajouter une sous-tâche"
            aria-label="Ajouter une sous-tâche"
            value={newTask}
            onChange={(e) => setNewTask(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== "Enter") return;
              e.preventDefault();
              if (!newTask.trim()) return;
              setContentNow(appendChecklistItem(state.content, newTask));
              setNewTask("");
            }}
          />
        </div>

        <div className="kanban-editor-note">
          {note ? (
            <>
              <button type="button" className="kanban-note-link" onClick={() => onOpenNote(note.id)}>
                <LinkIcon width={12} /> Ouvrir « {noteTitle} »
              </button>
              <button type="button" className="ghost-btn sm" onClick={() => write({ noteId: "" })}>
                Délier
              </button>
            </>
          ) : (
            <form
              className="kanban-note-linker"
              onSubmit={(e) => {
                e.preventDefault();
                const title = linkText.trim();
                if (!title) return;
                write({ noteId: findOrCreateNoteByTitle(title) });
                setLinkText("");
              }}
            >
              <LinkIcon width={14} />
              <input
                list="kanban-note-list"
                placeholder="Lier à une note (titre)…"
                aria-label="Lier à une note"
                value={linkText}
                onChange={(e) => setLinkText(e.target.value)}
              />
              <datalist id="kanban-note-list">
                {listNotes()
                  .filter((n) => !n.archived)
                  .map((n) => (
                    <option key={n.id} value={n.title} />
                  ))}
              </datalist>
              <button type="submit" className="ghost-btn sm">
                Lier
              </button>
            </form>
          )}
        </div>

        <div className="kanban-editor-actions">
          <button
            type="button"
            className="ghost-btn danger"
            onClick={() => {
              deleteCard(boardId, columnId, card.id);
              onClose();
            }}
          >
            <Trash2Icon width={14} /> Supprimer
          </button>
          <button type="button" className="primary-btn" onClick={close}>
            Fermer
          </button>
        </div>
      </div>
    </div>
  );
}
