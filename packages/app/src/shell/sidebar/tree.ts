import { effectiveFolderParents, effectiveNoteFolder, type FolderRecord, type NoteRecord, type PreviewUnlisted } from "../../store";
import { folderSelectionKey, noteSelectionKey } from "./selection";
import { partitionPoint } from "../../util/partitionPoint";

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
  /** Each folder's parent as shown (cycles and missing parents broken to the root). */
  parents: Map<string, string | null>;
  /** Drawn from a preview past its budget: what it left out, still counted. */
  unlisted?: PreviewUnlisted;
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

/** Above this many notes new to a folder's list (or retitled), sorting it afresh is the cheaper way. */
const insertLimit = 32;

/** Where `item` goes in `list`, sorted by `order`: before the first element not below it. */
function insertionPoint<T>(list: readonly T[], item: T, order: (a: T, b: T) => number): number {
  return partitionPoint(list.length, (i) => order(list[i], item) < 0);
}

/**
 * `notes` by title (equal titles in the order given), taking the order of `previous`, the same folder's list at
 * the last change, where it still holds: at a title keystroke only the edited note is placed again.
 */
export function sortByTitle(notes: NoteRecord[], previous: readonly NoteRecord[] | undefined): NoteRecord[] {
  const position = new Map<string, number>();
  notes.forEach((n, i) => position.set(n.id, i));
  const order = (a: NoteRecord, b: NoteRecord) => byTitle(a, b) || position.get(a.id)! - position.get(b.id)!;
  if (!previous) return notes.sort(order);
  const kept: NoteRecord[] = [];
  const placed = new Set<string>();
  for (const p of previous) {
    const i = position.get(p.id);
    if (i === undefined || notes[i].title !== p.title) continue;
    const last = kept[kept.length - 1];
    // Equal titles keep the given order; when it moved, the previous order no longer tells.
    if (last && last.title === p.title && position.get(last.id)! > i) return notes.sort(order);
    kept.push(notes[i]);
    placed.add(p.id);
  }
  const rest = notes.filter((n) => !placed.has(n.id));
  if (rest.length > insertLimit) return notes.sort(order);
  for (const n of rest) kept.splice(insertionPoint(kept, n, order), 0, n);
  return kept;
}

/** Each folder's parent as shown, and the sub-folders by parent. */
function folderTree(folders: FolderRecord[]): Pick<SidebarModel, "parents" | "childFolders"> {
  const parents = effectiveFolderParents(folders);
  const childFolders = new Map<string | null, FolderRecord[]>();
  for (const f of folders) push(childFolders, parents.get(f.id) ?? null, f);
  return { parents, childFolders };
}

/** The lists, from the records; `previous`, the model of the last change, saves re-sorting unchanged folders. */
export function sidebarModel(notes: readonly NoteRecord[], folders: FolderRecord[], previous?: SidebarModel): SidebarModel {
  const live = notes.filter((n) => !n.archived);
  const { parents, childFolders } = folderTree(folders);
  const folderNotes = new Map<string | null, NoteRecord[]>();
  for (const n of live) push(folderNotes, effectiveNoteFolder(n.folderId, parents), n);
  for (const [folderId, list] of folderNotes) folderNotes.set(folderId, sortByTitle(list, previous?.folderNotes.get(folderId)));
  return {
    pinned: live.filter((n) => n.pinned),
    favorites: live.filter((n) => n.favorite && !n.pinned),
    archived: notes.filter((n) => n.archived),
    liveCount: live.length,
    childFolders,
    folderNotes,
    parents,
  };
}

/**
 * The model with the folders read anew and every note where it was: what a folder made by an import costs,
 * whatever the number of notes. A note shows in its own folder when that folder exists, else at the root, so
 * only a folder that went away, or one that came for a note shown at the root meanwhile, moves notes: then
 * null, and the caller builds the model afresh.
 */
export function withFolders(model: SidebarModel, folders: FolderRecord[]): SidebarModel | null {
  const tree = folderTree(folders);
  for (const id of model.parents.keys()) if (!tree.parents.has(id)) return null;
  if (tree.parents.size > model.parents.size) {
    for (const n of model.folderNotes.get(null) ?? []) if (n.folderId != null && tree.parents.has(n.folderId)) return null;
  }
  return { ...model, ...tree };
}

/**
 * Whether the records changed since the last model are few enough to patch in: up to a few dozen always (a
 * title keystroke, a small sync), and up to a quarter of the notes shown (an import's slice, which would
 * otherwise read the whole workspace again for every slice it adds).
 */
export function patchable(changed: number, model: SidebarModel): boolean {
  return changed <= 64 || changed <= model.liveCount / 4;
}

/** A list with one record replaced by its new snapshot, or the list itself when it does not hold it. */
function replaced(list: NoteRecord[], old: NoteRecord, now: NoteRecord): NoteRecord[] {
  const i = list.indexOf(old);
  if (i < 0) return list;
  const out = [...list];
  out[i] = now;
  return out;
}

/**
 * The model after some notes' records changed (each [before, after]; before undefined for a note new since the
 * model), without reading the others: what a title keystroke or a slice of imported notes costs. Null when the
 * change is one the lists' order outside the folders depends on (a note removed, archived, pinned or starred,
 * or new and so), or when a title lands among equal titles, whose order follows the note list: the caller then
 * builds the model afresh.
 */
export function patchSidebarModel(model: SidebarModel, changes: ReadonlyArray<readonly [NoteRecord | undefined, NoteRecord | null]>): SidebarModel | null {
  const folderNotes = new Map(model.folderNotes);
  const copied = new Set<string | null>();
  const listOf = (folderId: string | null) => {
    if (!copied.has(folderId)) {
      copied.add(folderId);
      folderNotes.set(folderId, [...(folderNotes.get(folderId) ?? [])]);
    }
    return folderNotes.get(folderId)!;
  };
  let { pinned, favorites, archived, liveCount } = model;
  // Each move scans and shifts the lists it touches, element by element. Building afresh sorts with a collator,
  // about a hundred times dearer per step: past that many element steps per note, it is the cheaper way.
  let work = 0;
  const budget = 64 * (liveCount + archived.length) + 4096;
  const place = (now: NoteRecord) => {
    const to = listOf(effectiveNoteFolder(now.folderId, model.parents));
    work += to.length;
    const lo = insertionPoint(to, now, byTitle);
    if ((lo < to.length && byTitle(to[lo], now) === 0) || (lo > 0 && byTitle(to[lo - 1], now) === 0)) return false;
    to.splice(lo, 0, now);
    return true;
  };
  for (const [old, now] of changes) {
    if (!old && !now) continue; // made and removed since the last model
    if (!old) {
      if (now!.archived || now!.pinned || now!.favorite || !place(now!) || work > budget) return null;
      liveCount++;
      continue;
    }
    if (!now) return null;
    if (Boolean(old.archived) !== Boolean(now.archived) || Boolean(old.pinned) !== Boolean(now.pinned) || Boolean(old.favorite) !== Boolean(now.favorite)) return null;
    if (now.archived) {
      archived = replaced(archived, old, now);
      continue;
    }
    if (now.pinned) pinned = replaced(pinned, old, now);
    else if (now.favorite) favorites = replaced(favorites, old, now);
    const from = listOf(effectiveNoteFolder(old.folderId, model.parents));
    work += from.length;
    const i = from.indexOf(old);
    if (i < 0) return null;
    from.splice(i, 1);
    if (!place(now) || work > budget) return null;
  }
  for (const folderId of copied) if (folderNotes.get(folderId)!.length === 0) folderNotes.delete(folderId);
  return { ...model, pinned, favorites, archived, liveCount, folderNotes };
}

/** The model drawn from a preview, with what the preview left out counted where the sidebar shows counts. */
export function withUnlisted(model: SidebarModel, unlisted: PreviewUnlisted | undefined): SidebarModel {
  return unlisted ? { ...model, liveCount: model.liveCount + unlisted.live, unlisted } : model;
}

/** A folder row's count: its live notes and its direct sub-folders. */
export function folderCount(model: SidebarModel, folderId: string): number {
  const unlisted = model.unlisted?.folders.get(folderId) ?? 0;
  return (model.folderNotes.get(folderId)?.length ?? 0) + (model.childFolders.get(folderId)?.length ?? 0) + unlisted;
}

/** How many notes the archive holds. */
export function archivedCount(model: SidebarModel): number {
  return model.archived.length + (model.unlisted?.archived ?? 0);
}

/** One row of the "Notes" tree as listed, top to bottom: what the page shows when every row is drawn. */
export type TreeRow =
  | { kind: "folder"; key: string; folder: FolderRecord; depth: number; open: boolean; count: number }
  | { kind: "note"; key: string; note: NoteRecord; depth: number };

/**
 * The tree flattened in display order: each folder, then (when expanded) its sub-folders and its notes one
 * level deeper; the root notes last. A folder met twice (a cycle the parent map did not break) is listed once.
 */
export function flattenTree(model: SidebarModel, isOpen: (folderId: string) => boolean): TreeRow[] {
  const rows: TreeRow[] = [];
  const seen = new Set<string>();
  const visit = (folder: FolderRecord, depth: number) => {
    seen.add(folder.id);
    const open = isOpen(folder.id);
    rows.push({ kind: "folder", key: folderSelectionKey(folder.id), folder, depth, open, count: folderCount(model, folder.id) });
    if (!open) return;
    for (const f of model.childFolders.get(folder.id) ?? []) if (!seen.has(f.id)) visit(f, depth + 1);
    for (const n of model.folderNotes.get(folder.id) ?? []) rows.push({ kind: "note", key: noteSelectionKey(n.id), note: n, depth: depth + 1 });
  };
  for (const f of model.childFolders.get(null) ?? []) visit(f, 0);
  for (const n of model.folderNotes.get(null) ?? []) rows.push({ kind: "note", key: noteSelectionKey(n.id), note: n, depth: 0 });
  return rows;
}
