import {
  collectFolderTree, deleteFolderTree, deleteNote, deleteSelection, exportNoteMarkdown, getNote, listFolders,
} from "../store";
import { confirmAndDelete, type Deletion } from "../ui/DeleteButton";
import { downloadTextFile } from "../ui/download";
import { counted, splitSelection } from "./selectionKeys";
import { shownTitle } from "../ui/noteTitle";

// The note and folder actions shared by the sidebar and the note view. Every deletion is permanent
// and reaches the synchronised devices, so each asks first (in the danger style) and acts only on yes.

const reach = "seront supprimés définitivement, y compris sur les appareils synchronisés.";

/** Downloads the note as a Markdown file; a note that no longer exists downloads nothing. */
export function downloadNoteMarkdown(noteId: string): boolean {
  const file = exportNoteMarkdown(noteId);
  if (!file) return false;
  downloadTextFile(file.filename, file.content);
  return true;
}

export function noteDeletionMessage(title: string): string {
  return `« ${shownTitle(title)} » sera supprimée définitivement, y compris sur les appareils synchronisés.`;
}

/** Asks, then deletes the note with its text; answers whether it was deleted. */
export function confirmDeleteNote(noteId: string): Promise<boolean> {
  const note = getNote(noteId);
  return confirmAndDelete(
    note && { question: "Supprimer la note ?", message: noteDeletionMessage(note.title), remove: () => deleteNote(noteId) },
  );
}

/** The message for deleting a folder with its content: sub-folders (when any) and notes, archived included. */
export function folderTreeDeletionMessage(folderId: string): string | null {
  const folder = listFolders().find((f) => f.id === folderId);
  if (!folder) return null;
  const tree = collectFolderTree(folderId);
  const sub = tree.folderIds.length - 1;
  const parts: string[] = [];
  if (sub > 0) parts.push(counted(sub, "sous-dossier"));
  parts.push(counted(tree.noteIds.length, "note"));
  return `« ${folder.name} » et tout son contenu (${parts.join(" · ")}) ${reach}`;
}

export function confirmDeleteFolderTree(folderId: string): Promise<boolean> {
  const message = folderTreeDeletionMessage(folderId);
  return confirmAndDelete(
    message === null
      ? null
      : { question: "Supprimer le dossier et son contenu ?", message, confirmLabel: "Tout supprimer", remove: () => deleteFolderTree(folderId) },
  );
}

/**
 * The message for deleting a selection: every folder of the selected subtrees and every note in
 * them or selected, each counted once. Null when nothing selected still exists.
 */
export function selectionDeletionMessage(keys: Iterable<string>): string | null {
  const { folderIds, noteIds } = splitSelection(keys);
  const folders = new Set<string>();
  const notes = new Set<string>();
  for (const id of folderIds) {
    const tree = collectFolderTree(id);
    tree.folderIds.forEach((f) => folders.add(f));
    tree.noteIds.forEach((n) => notes.add(n));
  }
  for (const id of noteIds) if (getNote(id)) notes.add(id);
  const parts: string[] = [];
  if (folders.size > 0) parts.push(counted(folders.size, "dossier"));
  if (notes.size > 0) parts.push(counted(notes.size, "note"));
  if (parts.length === 0) return null;
  return `${parts.join(" et ")} (contenu des dossiers inclus) ${reach}`;
}

/** Deleting the selected folders' subtrees and the selected notes in one transaction; null when none is left. */
export function selectionDeletion(keys: Iterable<string>): Deletion | null {
  const list = [...keys];
  const { folderIds, noteIds } = splitSelection(list);
  if (folderIds.length === 0 && noteIds.length === 0) return null;
  const message = selectionDeletionMessage(list);
  if (message === null) return null;
  return { question: "Supprimer la sélection ?", message, remove: () => deleteSelection({ folderIds, noteIds }) };
}

/** Asks, then deletes the selection; answers whether it was deleted. */
export function confirmDeleteSelection(keys: Iterable<string>): Promise<boolean> {
  return confirmAndDelete(selectionDeletion(keys));
}
