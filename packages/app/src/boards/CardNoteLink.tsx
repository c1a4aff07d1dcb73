import { useState } from "react";
import { findOrCreateNoteByTitle, getNote, listNotes } from "../store";
import { LinkIcon } from "../ui/icons";

interface CardNoteLinkProps {
  /** The linked note's id, or "" for none. */
  noteId: string;
  onLink: (noteId: string) => void;
  onOpenNote: (noteId: string) => void;
}

/** The card's linked note: open it or unlink it, or link one by its title (a new note when none has it). */
export function CardNoteLink({ noteId, onLink, onOpenNote }: CardNoteLinkProps) {
  const [linkText, setLinkText] = useState("");
  const note = noteId ? getNote(noteId) : null;
  const noteTitle = note ? note.title || "Note" : "";
  return (
    <div className="kanban-editor-note">
      {note ? (
        <>
          <button type="button" className="kanban-note-link" onClick={() => onOpenNote(note.id)}>
            <LinkIcon width={12} /> Ouvrir « {noteTitle} »
          </button>
          <button type="button" className="ghost-btn sm" onClick={() => onLink("")}>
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
            onLink(findOrCreateNoteByTitle(title));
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
  );
}
