import type { FolderRecord, NoteRecord } from "./records";

/**
 * A small copy of what the sidebar lists (each note's title, folder, flags and icon, and the folders), kept
 * in local storage so that a restart draws the sidebar at once, while the stored workspace (all the texts,
 * many megabytes) is still being read. It is only ever shown, never acted on: the rows drawn from it
 * take no input, and the loaded records replace it. It is written only from a fully loaded workspace.
 */

export const recordsPreviewKey = "tolvar.recordsPreview";

/** What the preview holds: records in their plain shapes, times left at 0 (the sidebar does not show them). */
export interface RecordsPreview {
  notes: NoteRecord[];
  folders: FolderRecord[];
  /** What it leaves out, when the records are past its budget (see previewFirstScreen.ts). */
  unlisted?: PreviewUnlisted;
}

/** What a preview leaves out, counted where the sidebar shows counts. */
export interface PreviewUnlisted {
  /** By folder: its live notes and sub-folders left out (its row's count). */
  folders: Map<string, number>;
  /** Live notes left out: the sidebar says it has none only when there are none. */
  live: number;
  /** Archived notes left out (the archive's title counts them). */
  archived: number;
}

const version = 1;
const PINNED = 1;
const FAVORITE = 2;
const ARCHIVED = 4;

export type NoteRow = [id: string, title: string, folderId: string | null, flags: number, icon?: string];
export type FolderRow = [id: string, name: string, parentId: string | null];

/** A note's row in the stored text. */
export function noteRow(n: NoteRecord): NoteRow {
  const flags = (n.pinned ? PINNED : 0) | (n.favorite ? FAVORITE : 0) | (n.archived ? ARCHIVED : 0);
  const row: NoteRow = [n.id, String(n.title ?? ""), n.folderId ?? null, flags];
  if (typeof n.icon === "string" && n.icon) row.push(n.icon);
  return row;
}

/** A folder's row in the stored text. */
export function folderRow(f: FolderRecord): FolderRow {
  return [f.id, f.name, f.parentId ?? null];
}

/** The preview's stored text: compact rows, and the counts of what it leaves out when it does. */
export function encodeRecordsPreview(notes: readonly NoteRecord[], folders: readonly FolderRecord[], unlisted?: PreviewUnlisted): string {
  const stored: Record<string, unknown> = { v: version, notes: notes.map(noteRow), folders: folders.map(folderRow) };
  if (unlisted) stored.left = { folders: Object.fromEntries(unlisted.folders), live: unlisted.live, archived: unlisted.archived };
  return JSON.stringify(stored);
}

const isIdOrNull = (v: unknown) => v === null || typeof v === "string";

function decodeNote(row: unknown): NoteRecord | null {
  if (!Array.isArray(row) || row.length < 4 || row.length > 5) return null;
  const [id, title, folderId, flags, icon] = row as unknown[];
  if (typeof id !== "string" || typeof title !== "string" || !isIdOrNull(folderId) || typeof flags !== "number") return null;
  if (icon !== undefined && typeof icon !== "string") return null;
  const note: NoteRecord = {
    id,
    title,
    folderId: folderId as string | null,
    pinned: (flags & PINNED) !== 0,
    favorite: (flags & FAVORITE) !== 0,
    archived: (flags & ARCHIVED) !== 0,
    createdAt: 0,
    updatedAt: 0,
  };
  if (icon !== undefined) note.icon = icon;
  return note;
}

function decodeFolder(row: unknown): FolderRecord | null {
  if (!Array.isArray(row) || row.length !== 3) return null;
  const [id, name, parentId] = row as unknown[];
  if (typeof id !== "string" || typeof name !== "string" || !isIdOrNull(parentId)) return null;
  return { id, name, parentId: parentId as string | null };
}

const isCount = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 0;

/** The counts of what a preview leaves out; undefined when it leaves nothing out, null when malformed. */
function decodeUnlisted(left: unknown): PreviewUnlisted | null | undefined {
  if (left === undefined) return undefined;
  const data = left as { folders?: unknown; live?: unknown; archived?: unknown } | null;
  if (!data || typeof data.folders !== "object" || data.folders === null || !isCount(data.live) || !isCount(data.archived)) return null;
  const folders = Object.entries(data.folders);
  if (!folders.every(([, n]) => isCount(n))) return null;
  return { folders: new Map(folders as [string, number][]), live: data.live, archived: data.archived };
}

/** The preview in a stored text, or null when there is none or it is not one this page wrote. */
export function decodeRecordsPreview(text: string | null): RecordsPreview | null {
  if (!text) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const data = parsed as { v?: unknown; notes?: unknown; folders?: unknown; left?: unknown } | null;
  if (!data || data.v !== version || !Array.isArray(data.notes) || !Array.isArray(data.folders)) return null;
  const notes = data.notes.map(decodeNote);
  const folders = data.folders.map(decodeFolder);
  const unlisted = decodeUnlisted(data.left);
  if (notes.includes(null) || folders.includes(null) || unlisted === null) return null;
  const preview: RecordsPreview = { notes: notes as NoteRecord[], folders: folders as FolderRecord[] };
  if (unlisted) preview.unlisted = unlisted;
  return preview;
}

/**
 * The records the sidebar shows while the workspace loads: the preview's, with those the document already
 * holds (made or received before loading ended) in their place or added.
 */
export function previewWithLive(
  preview: RecordsPreview,
  liveNotes: readonly NoteRecord[],
  liveFolders: readonly FolderRecord[],
): RecordsPreview {
  const byId = <T extends { id: string }>(base: readonly T[], live: readonly T[]): T[] => {
    if (live.length === 0) return [...base];
    const merged = new Map(base.map((r) => [r.id, r]));
    for (const r of live) merged.set(r.id, r);
    return [...merged.values()];
  };
  return { ...preview, notes: byId(preview.notes, liveNotes), folders: byId(preview.folders, liveFolders) };
}
