import { useState, type DragEvent } from "react";
import { moveNotes, updateNote } from "../../store";
import { noteDragType } from "./NoteRow";
import { noteSelectionKey, splitSelection } from "./selection";

/** A drop target: a folder id, or the root (the "Notes" section). */
export type DropTarget = { folderId: string | null } | null;

/**
 * Notes dragged onto a folder row or the root: the row under the pointer is marked, and a drop moves the
 * note, or every selected note when the dragged one is part of the selection.
 */
export function useNoteDrop(selection: ReadonlySet<string>, clearSelection: () => void, expand: (folderId: string) => void) {
  const [dropTarget, setDropTarget] = useState<DropTarget>(null);
  const dragOver = (e: DragEvent, folderId: string | null) => {
    if (!Array.from(e.dataTransfer.types).includes(noteDragType)) return;
    e.preventDefault();
    e.stopPropagation();
    e.dataTransfer.dropEffect = "move";
    if (dropTarget?.folderId !== folderId) setDropTarget({ folderId });
  };
  const dragLeave = (e: DragEvent, folderId: string | null) => {
    e.stopPropagation();
    setDropTarget((t) => (t && t.folderId === folderId ? null : t));
  };
  const drop = (e: DragEvent, folderId: string | null) => {
    const noteId = e.dataTransfer.getData(noteDragType);
    if (!noteId) return;
    e.preventDefault();
    e.stopPropagation();
    setDropTarget(null);
    if (selection.has(noteSelectionKey(noteId))) {
      moveNotes(splitSelection(selection).noteIds, folderId);
      clearSelection();
    } else {
      updateNote(noteId, { folderId });
    }
    if (folderId !== null) expand(folderId);
  };
  const endDrag = () => setDropTarget(null);
  return { dropTarget, dragOver, dragLeave, drop, endDrag };
}
