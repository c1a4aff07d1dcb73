import type { FolderRecord, NoteRecord } from "./records";
import { firstInOrder } from "../util/firstInOrder";
import { encodeRecordsPreview, folderRow, noteRow, type PreviewUnlisted } from "./recordsPreview";

/**
 * The sidebar preview within its budget. Local storage's quota (a few megabytes) is shared by the whole page,
 * and the preview of every record outgrows it at tens of thousands of notes: refused, it left the next start
 * with no rows. Past its budget the preview keeps the rows a start's first screen shows, every folder closed:
 * taken in the screen's order until the budget is spent (pinned notes, favourites, the folders at the root,
 * the notes at the root, then as room is left the other folders, their notes and the archived ones), with
 * counts of what is left out so that the folders' and the archive's counts stay true.
 */

/** Room kept for the counts' own keys and numbers, beside each folder's entry. */
const countsRoom = 96;

/**
 * The preview's text, at most `budgetChars` long: every record while they fit, else the first screen's rows.
 * Notes are stored in `order` (by title, as the sidebar lists them: the next start's sort is then one pass);
 * past the budget only the first of each list are put in order. `parents` places each folder as the sidebar
 * does (missing parents and cycles broken to the root). A row kept is stored where the sidebar shows it, with
 * the folders above it: none lands at the root for want of a folder left out.
 */
export function encodeFirstScreen(
  notes: readonly NoteRecord[],
  folders: readonly FolderRecord[],
  parents: ReadonlyMap<string, string | null>,
  budgetChars: number,
  order: (a: NoteRecord, b: NoteRecord) => number,
): string {
  if (mayFitWhole(notes, folders, budgetChars)) {
    const whole = encodeRecordsPreview(firstInOrder(notes, notes.length, order), folders);
    if (whole.length <= budgetChars) return whole;
  }
  const parentOf = (id: string) => parents.get(id) ?? null;
  const shownAt = (n: NoteRecord) => (!n.archived && n.folderId != null && parents.has(n.folderId) ? n.folderId : null);
  const shownNote = (n: NoteRecord): NoteRecord => ({ ...n, folderId: shownAt(n) });
  const shownFolder = (f: FolderRecord): FolderRecord => ({ ...f, parentId: parentOf(f.id) });
  const byId = new Map(folders.map((f) => [f.id, f]));

  const keptFolders = new Set<string>();
  const keptNotes = new Set<NoteRecord>();
  let room = budgetChars - countsRoom;
  // A row costs its text and a comma; a folder also its entry among the counts.
  const folderCost = (id: string) => JSON.stringify(folderRow(shownFolder(byId.get(id)!))).length + 1 + JSON.stringify(id).length + 12;
  /** Keeps the folder `id` with those above it not kept yet, when `cost` more fits with them. */
  const keepWithFolders = (id: string | null, cost: number): boolean => {
    const missing: string[] = [];
    for (let at = id; at !== null && !keptFolders.has(at); at = parentOf(at)) missing.push(at);
    const total = missing.reduce((sum, f) => sum + folderCost(f), cost);
    if (total > room) return false;
    room -= total;
    for (const f of missing) keptFolders.add(f);
    return true;
  };
  const keepNote = (n: NoteRecord) => {
    if (keptNotes.has(n)) return true;
    if (!keepWithFolders(shownAt(n), JSON.stringify(noteRow(shownNote(n))).length + 1)) return false;
    keptNotes.add(n);
    return true;
  };

  // No list can show more rows than the budget holds of its shortest: only those are put in order.
  let shortest = Infinity;
  for (const n of notes) shortest = Math.min(shortest, n.id.length + String(n.title ?? "").length + 12);
  const most = Math.ceil(budgetChars / shortest);
  // Each step keeps its rows in order; the first row that does not fit ends the preview, since a row further
  // down the screen never shows without those above it.
  const notesWhere = (shown: (n: NoteRecord) => boolean) => firstInOrder(notes.filter(shown), most, order).every(keepNote);
  const foldersWhere = (shown: (f: FolderRecord) => boolean) => folders.every((f) => !shown(f) || keepWithFolders(f.id, 0));
  void (
    notesWhere((n) => !n.archived && Boolean(n.pinned)) &&
    notesWhere((n) => !n.archived && Boolean(n.favorite) && !n.pinned) &&
    foldersWhere((f) => parentOf(f.id) === null) &&
    notesWhere((n) => !n.archived && shownAt(n) === null) &&
    foldersWhere((f) => parentOf(f.id) !== null) &&
    notesWhere((n) => !n.archived && shownAt(n) !== null) &&
    notesWhere((n) => Boolean(n.archived))
  );

  const kept = {
    notes: firstInOrder([...keptNotes], keptNotes.size, order).map(shownNote),
    folders: folders.filter((f) => keptFolders.has(f.id)).map(shownFolder),
  };
  return encodeRecordsPreview(kept.notes, kept.folders, unlistedOf(notes, folders, kept, shownAt, parentOf));
}

/** Whether every record may fit: each row takes at least its id, its title or name and a dozen characters. */
function mayFitWhole(notes: readonly NoteRecord[], folders: readonly FolderRecord[], budgetChars: number): boolean {
  let least = 0;
  for (const n of notes) if ((least += n.id.length + String(n.title ?? "").length + 12) > budgetChars) return false;
  for (const f of folders) if ((least += f.id.length + f.name.length + 12) > budgetChars) return false;
  return true;
}

/** What the kept rows leave out, counted where the sidebar shows counts: folder rows, notes, the archive. */
function unlistedOf(
  notes: readonly NoteRecord[],
  folders: readonly FolderRecord[],
  kept: { notes: readonly NoteRecord[]; folders: readonly FolderRecord[] },
  shownAt: (n: NoteRecord) => string | null,
  parentOf: (id: string) => string | null,
): PreviewUnlisted {
  const inFolder = new Map<string, number>();
  const add = (id: string | null, by: number) => {
    if (id !== null) inFolder.set(id, (inFolder.get(id) ?? 0) + by);
  };
  const live = notes.filter((n) => !n.archived);
  const keptLive = kept.notes.filter((n) => !n.archived);
  for (const n of live) add(shownAt(n), 1);
  for (const f of folders) add(parentOf(f.id), 1);
  for (const n of keptLive) add(n.folderId, -1);
  for (const f of kept.folders) add(f.parentId, -1);
  const shown = new Set(kept.folders.map((f) => f.id));
  return {
    folders: new Map([...inFolder].filter(([id, n]) => n > 0 && shown.has(id))),
    live: live.length - keptLive.length,
    archived: notes.length - live.length - (kept.notes.length - keptLive.length),
  };
}
