/**
 * The workspace operations the mirror uses, as the store exports them. The pass takes them as one object so
 * a test or a benchmark can hand it a fresh workspace.
 */
export interface MirrorNote {
  id: string;
  title: string;
  folderId: string | null;
  archived: boolean;
  createdAt: number;
}

export interface MirrorFolder {
  id: string;
  name: string;
  parentId: string | null;
}

export interface MirrorAttachment {
  name: string;
  mime: string;
  data: string;
}

export interface MirrorStore {
  /** every note, archived included; read-only (they may be snapshots other readers share) */
  listNotes(): readonly Readonly<MirrorNote>[];
  /**
   * every note's id, archived included, in `listNotes`'s order, without reading any record: a long run over
   * every note then reads each record in its own slice of the work
   */
  noteIds?(): string[];
  /** the note as it is now; null once deleted */
  getNote(id: string): MirrorNote | null;
  /** whether the workspace holds the note or ever did (a deleted note leaves a trace); absent: assumed so */
  noteEverHeld?(id: string): boolean;
  listFolders(): MirrorFolder[];
  getNoteContent(id: string): string;
  setNoteContent(id: string, text: string): void;
  createNote(options?: { title?: string | null; content?: string; folderId?: string | null }): string;
  /**
   * makes a note whose text is very long a piece at a time, the page getting its turn between pieces, its
   * record last (`place` read then, `made` called in that task); absent: `createNote` in one go
   */
  createNoteInPieces?(note: {
    content: string;
    place(): { title: string | null; folderId: string | null };
    made?(id: string): void;
  }): Promise<string>;
  updateNote(id: string, patch: Record<string, unknown>): void;
  createFolder(name: string, parentId?: string | null): string;
  deleteFolderKeepContent(id: string): void;
  folderBreadcrumb(id: string | null): string[];
  listAttachments(): MirrorAttachment[];
  /**
   * keeps a text in the note's version history; answers whether the history now holds it. Absent, or
   * answering false, the text is kept as a note of its own instead.
   */
  keepVersion?(noteId: string, text: string): Promise<boolean>;
  /** the same for many texts in one write; answers, for each, whether the history now holds it */
  keepVersions?(entries: { noteId: string; text: string }[]): Promise<boolean[]>;
  /** runs several changes as one workspace transaction (one update, one round of observers), redrawn as part of a stream of them */
  transact?(changes: () => void): void;
}
