import { Trash2Icon } from "../ui/icons";
import { CardChecklist } from "./CardChecklist";
import { CardDateField } from "./CardDateField";
import { CardLabels } from "./CardLabels";
import { CardNoteLink } from "./CardNoteLink";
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

/** The card's dialog: title, labels, dates, description, sub-tasks and linked note. */
export function CardEditor({ boardId, card, state, onChange, onClose, onOpenNote }: CardEditorProps) {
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

        <CardLabels labels={card.labels} onWrite={writeLabels} />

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

        <CardChecklist content={state.content} onWrite={setContentNow} />

        <CardNoteLink noteId={card.noteId} onLink={(noteId) => write({ noteId })} onOpenNote={onOpenNote} />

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
