import {
  contentsMap,
  createFolder,
  createNote,
  createNoteInPieces,
  deleteFolderKeepContent,
  folderBreadcrumb,
  foldersMap,
  getNote,
  getNoteContent,
  listFolders,
  noteEverHeld,
  listNoteSnapshots,
  notesMap,
  setNoteContent,
  updateNote,
  workspaceDoc,
} from "../../store";
import type { MirrorAttachment, MirrorStore } from "../storeApi";

/**
 * The real workspace store, emptied, as the mirror sees it; attachments are a plain list the test fills
 * (the mirror only ever lists them).
 */
export function freshWorkspace(): MirrorStore & { attachments: MirrorAttachment[] } {
  workspaceDoc.transact(() => {
    notesMap.clear();
    foldersMap.clear();
    contentsMap.clear();
  });
  const attachments: MirrorAttachment[] = [];
  return {
    attachments,
    listNotes: listNoteSnapshots,
    noteIds: () => [...notesMap.keys()],
    getNote,
    noteEverHeld,
    listFolders,
    getNoteContent,
    setNoteContent,
    createNote,
    createNoteInPieces: (note) => createNoteInPieces(note),
    updateNote,
    createFolder,
    deleteFolderKeepContent,
    folderBreadcrumb,
    listAttachments: () => attachments.map((a) => ({ ...a })),
    transact: (changes) => workspaceDoc.transact(changes),
  };
}
