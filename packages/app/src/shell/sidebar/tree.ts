import { effectiveFolderParents, effectiveNoteFolder, type FolderRecord, type NoteRecord } from "../../store";

const collator = new Intl.Collator("fr");
export const byTitle = (a: NoteRecord, b: NoteRecord) => collator.compare(a.title, b.title);
export const byName = (a: string, b: string) => collator.compare(a, b);

/** What the sidebar lists, derived from the records in one pass. */
export interface SidebarModel {
  pinned: NoteRecord[];
  favorites: NoteRecord[];
  archived: NoteRecord[];
  liveCount: number;
  /** Sub-folders by parent (null = root), in folder-list order; orphans and cycles sit at the root. */
  childFolders: Map<string | null, FolderRecord[]>;
  /** Live notes by the folder they are shown in (null = root), by title. */
  folderNotes: Map<string | null, NoteRecord[]>;
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

export function sidebarModel(notes: NoteRecord[], folders: FolderRecord[]): SidebarModel {
  const live = notes.filter((n) => !n.archived);
  const parents = effectiveFolderParents(folders);
  const childFolders = new Map<string | null, FolderRecord[]>();
  for (const f of folders) push(childFolders, parents.get(f.id) ?? null, f);
  const folderNotes = new Map<string | null, NoteRecord[]>();
  for (const n of live) push(folderNotes, effectiveNoteFolder(n.folderId, parents), n);
  for (const list of folderNotes.values()) list.sort(byTitle);
  return {
    pinned: live.filter((n) => n.pinned),
    favorites: live.filter((n) => n.favorite && !n.pinned),
    archived: notes.filter((n) => n.archived),
    liveCount: live.length,
    childFolders,
    folderNotes,
  };
}

/** A folder row's count: its live notes and its direct sub-folders. */
export function folderCount(model: SidebarModel, folderId: string): number {
  return (model.folderNotes.get(folderId)?.length ?? 0) + (model.childFolders.get(folderId)?.length ?? 0);
}
