export type { NoteRecord, FolderRecord, AttachmentRecord, ExportedFile, IconValue } from "./records";
export { newId } from "./ids";
export { createWorkspace, type Workspace, type WorkspaceOptions, type WorkspaceStorage } from "./workspace";
export { WorkspaceProvider, useWorkspace } from "./workspaceContext";
export {
  installWorkspace,
  currentWorkspace,
  workspaceDoc,
  boardsMap,
  notesMap,
  foldersMap,
  contentsMap,
  workspacePersistence,
  workspaceNotesKnown,
  workspaceDbName,
  getPersistenceStatus,
  subscribePersistenceStatus,
  isWorkspaceWriting,
  subscribeWorkspaceWrites,
  type PersistenceStatus,
} from "./workspaceDoc";
export type { PersistenceState } from "./persistence";
export type { NotesKnown } from "./notesKnown";
export {
  whenStoreJudged,
  startStoreJudgement,
  getStoreRecoveryNotice,
  subscribeStoreRecoveryNotice,
  dismissStoreRecoveryNotice,
  type StoreRecoveryNotice,
} from "./storeRecovery";
export type { StoreVerdict } from "./storeDamage";
export { recordsNameNotes } from "./storeDamage";
export {
  createNote,
  deleteNote,
  updateNote,
  touchNote,
  getNote,
  noteEverHeld,
  listNotes,
  getNoteText,
  getNoteContent,
  setNoteContent,
  findNoteByTitle,
  noteTitleKey,
  findOrCreateNoteByTitle,
  moveNotes,
  type CreateNoteOptions,
} from "./notes";
export { createNoteInPieces, textPieceOrigin, TextPiecesLost, type NoteInPieces } from "./notesInPieces";
export { textPieceChars } from "./textPieces";
export { listNoteSnapshots } from "./recordSnapshots";
export { isPartOfLoad } from "./storedLoad";
export { previewWithLive, type RecordsPreview, type PreviewUnlisted } from "./recordsPreview";
export {
  loadingPreview, keepRecordsPreview, writeRecordsPreview, previewWriteFailure, subscribePreviewWriteFailure,
  dismissPreviewWriteFailure,
} from "./recordsPreviewStore";
export { afterWorkspaceDrawn } from "./afterLoadDrawn";
export { BackgroundCatchUp, type CatchUpOptions } from "./catchUp";
export { bulkChangeOrigin } from "./bulkRedraw";
export {
  createFolder,
  renameFolder,
  listFolders,
  deleteFolderKeepContent,
  collectFolderTree,
  deleteFolderTree,
  deleteSelection,
  folderBreadcrumb,
  effectiveFolderParents,
  effectiveNoteFolder,
  type FolderTree,
} from "./folders";
export { exportNoteMarkdown, importMarkdownFiles, importMarkdownFilesInSlices, noteFileName, importedTitle } from "./markdownFiles";
export {
  useWorkspaceVersion, useContentsVersion, useSaveState, useSharedNoteText, type SaveState,
} from "./hooks";
export {
  recordChangeCount, contentChangeCount, subscribeRecordChanges, subscribeContentChanges, onFirstSynced,
} from "./workspaceChanges";
export {
  parseFrontmatter,
  frontmatterEnd,
  stripFrontmatter,
  serializeFrontmatter,
  inferPropertyType,
  isWikiLinkValue,
  frontmatterLayout,
  lineKey,
  type FrontmatterLayout,
  type FrontmatterEntry,
  type FrontmatterParse,
  type PropertyValue,
  type PropertyType,
} from "./frontmatter";
export { isBlockScalarHeader } from "./frontmatterScalars";
export {
  propertyEditChanges,
  frontmatterRepairs,
  emptyBlockRemoval,
  addedLines,
  rewrapAdded,
  repairsDropValues,
  applyTextChanges,
  type PropertyEdit,
  type TextChange,
} from "./frontmatterEdits";
export {
  attachmentsMap,
  attachmentPrefix,
  mimeExtensions,
  storeImageDataUrl,
  getAttachment,
  attachmentNameFromRef,
  resolveImageSrc,
  listAttachments,
} from "./attachments";
export {
  displayNameKey,
  osUserNameKey,
  fallbackNameKey,
  displayNameListeners,
  getDisplayName,
  getDisplayNameOverride,
  setDisplayNameOverride,
  getOsUserName,
  subscribeDisplayName,
  notifyDisplayName,
  useDisplayName,
  fetchOsUserName,
} from "./displayName";
