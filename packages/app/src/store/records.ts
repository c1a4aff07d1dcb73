/**
 * Plain shapes of the workspace records, as readers receive them (snapshots of the nested maps).
 */

/** A note icon: an emoji, or "lucide:" + icon name + ":" + colour name. */
export type IconValue = string;

export interface NoteRecord {
  id: string;
  title: string;
  /** Containing folder; null = root. */
  folderId: string | null;
  pinned: boolean;
  favorite: boolean;
  archived: boolean;
  createdAt: number;
  updatedAt: number;
  icon?: IconValue;
  /** Callers may patch further keys through `updateNote`; they are kept as given. */
  [key: string]: unknown;
}

export interface FolderRecord {
  id: string;
  name: string;
  /** Parent folder; null = root. */
  parentId: string | null;
}

export interface AttachmentRecord {
  mime: string;
  /** Image bytes in base64, without any prefix. */
  data: string;
  createdAt: number;
}

/** One Markdown file handed to a download helper or another writer. */
export interface ExportedFile {
  filename: string;
  content: string;
}
