import {
  createFolder,
  createNote,
  createNoteInPieces,
  deleteFolderKeepContent,
  folderBreadcrumb,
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
import { freshWorkspace as freshStoreWorkspace } from "../../testing/replicas";

/**
 * The real workspace store over a new workspace, as the mirror sees it; attachments are a plain list the
 * test fills (the mirror only ever lists them).
 */
export function freshWorkspace(): MirrorStore & { attachments: MirrorAttachment[] } {
  freshStoreWorkspace();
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
