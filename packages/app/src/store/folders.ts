import * as Y from "yjs";
import { newId } from "./ids";
import type { FolderRecord } from "./records";
import { contentsMap, foldersMap, notesMap, workspaceDoc } from "./workspaceDoc";

export interface FolderTree {
  folderIds: string[];
  noteIds: string[];
}

const collator = new Intl.Collator("fr");

function folderOf(id: string | null | undefined): Y.Map<unknown> | null {
  if (id == null) return null;
  const rec = foldersMap.get(id);
  return rec instanceof Y.Map ? rec : null;
}

function parentOf(rec: Y.Map<unknown>): string | null {
  return (rec.get("parentId") as string | null | undefined) ?? null;
}

export function createFolder(name: string, parentId: string | null = null): string {
  const id = newId();
  workspaceDoc.transact(() => {
    foldersMap.set(
      id,
      new Y.Map<unknown>([
        ["id", id],
        ["name", name],
        ["parentId", parentId],
      ]),
    );
  });
  return id;
}

export function renameFolder(id: string, name: string): void {
  folderOf(id)?.set("name", name);
}

/** Every folder, sorted by name in French collation. */
export function listFolders(): FolderRecord[] {
  const out: FolderRecord[] = [];
  foldersMap.forEach((rec, id) => {
    if (!(rec instanceof Y.Map)) return;
    const plain = rec.toJSON() as FolderRecord;
    plain.id = id;
    plain.parentId ??= null;
    plain.name = String(plain.name ?? "");
    out.push(plain);
  });
  return out.sort((a, b) => collator.compare(a.name, b.name));
}

/**
 * Removes a folder, handing its sub-folders and notes to its parent (notes keep their `updatedAt`).
 * A child whose new parent would be itself (the folder sat in a cycle) goes to the root instead.
 */
export function deleteFolderKeepContent(id: string): void {
  const rec = folderOf(id);
  const parent = rec ? parentOf(rec) : null;
  const target = parent === id ? null : parent;
  workspaceDoc.transact(() => {
    foldersMap.forEach((rec, childId) => {
      if (rec instanceof Y.Map && childId !== id && parentOf(rec) === id) {
        rec.set("parentId", target === childId ? null : target);
      }
    });
    notesMap.forEach((rec) => {
      if (rec instanceof Y.Map && rec.get("folderId") === id) rec.set("folderId", target);
    });
    if (foldersMap.has(id)) foldersMap.delete(id);
  });
}

/** The folder and everything below it, folder first; cycles and missing folders end the walk. */
export function collectFolderTree(folderId: string): FolderTree {
  const result: FolderTree = { folderIds: [], noteIds: [] };
  if (!folderOf(folderId)) return result;
  const childFolders = new Map<string | null, string[]>();
  foldersMap.forEach((rec, id) => {
    if (!(rec instanceof Y.Map)) return;
    const p = parentOf(rec);
    const list = childFolders.get(p);
    if (list) list.push(id);
    else childFolders.set(p, [id]);
  });
  const childNotes = new Map<string | null, string[]>();
  notesMap.forEach((rec, id) => {
    if (!(rec instanceof Y.Map)) return;
    const f = (rec.get("folderId") as string | null | undefined) ?? null;
    const list = childNotes.get(f);
    if (list) list.push(id);
    else childNotes.set(f, [id]);
  });
  const visited = new Set<string>();
  const stack = [folderId];
  while (stack.length > 0) {
    const id = stack.pop()!;
    if (visited.has(id) || !foldersMap.has(id)) continue;
    visited.add(id);
    result.folderIds.push(id);
    stack.push(...(childFolders.get(id) ?? []));
    result.noteIds.push(...(childNotes.get(id) ?? []));
  }
  return result;
}

function removeNotesAndFolders(noteIds: Iterable<string>, folderIds: Iterable<string>): void {
  workspaceDoc.transact(() => {
    for (const id of noteIds) {
      notesMap.delete(id);
      contentsMap.delete(id);
    }
    for (const id of folderIds) foldersMap.delete(id);
  });
}

/** Permanently removes a folder, its sub-folders and every note inside them. */
export function deleteFolderTree(folderId: string): void {
  const tree = collectFolderTree(folderId);
  if (tree.folderIds.length === 0) return;
  removeNotesAndFolders(tree.noteIds, tree.folderIds);
}

/** Removes the listed notes and the listed folders with their subtrees; answers how many of each went. */
export function deleteSelection(selection: { folderIds?: string[]; noteIds?: string[] }): {
  folders: number;
  notes: number;
} {
  const folders = new Set<string>();
  const notes = new Set<string>();
  for (const fid of selection.folderIds ?? []) {
    const tree = collectFolderTree(fid);
    tree.folderIds.forEach((id) => folders.add(id));
    tree.noteIds.forEach((id) => notes.add(id));
  }
  for (const id of selection.noteIds ?? []) {
    if (notesMap.has(id) || contentsMap.has(id)) notes.add(id);
  }
  if (folders.size > 0 || notes.size > 0) removeNotesAndFolders(notes, folders);
  return { folders: folders.size, notes: notes.size };
}

/** Folder names from the root down to the folder; stops at a missing folder or one already visited. */
export function folderBreadcrumb(folderId: string | null): string[] {
  const names: string[] = [];
  const visited = new Set<string>();
  let id = folderId;
  while (id != null && !visited.has(id)) {
    const rec = folderOf(id);
    if (!rec) break;
    visited.add(id);
    names.unshift(String(rec.get("name") ?? ""));
    id = parentOf(rec);
  }
  return names;
}

/**
 * The parent each folder is shown under in a tree view. A folder whose parent is missing (deleted on
 * another device) goes to the root; a cycle, which no walk from the root can reach, is broken at its
 * member with the smallest id, which goes to the root with the rest of the cycle below it.
 */
export function effectiveFolderParents(folders: FolderRecord[]): Map<string, string | null> {
  const declared = new Map<string, string | null>();
  for (const f of folders) declared.set(f.id, f.parentId ?? null);
  const result = new Map<string, string | null>();
  for (const [id, parent] of declared) result.set(id, parent !== null && declared.has(parent) ? parent : null);
  // Follow each chain upward; a chain that returns to a folder seen in the same walk is a cycle.
  const rooted = new Set<string>();
  for (const start of declared.keys()) {
    const path: string[] = [];
    const onPath = new Set<string>();
    let id: string | null = start;
    while (id !== null && !rooted.has(id) && !onPath.has(id)) {
      path.push(id);
      onPath.add(id);
      id = result.get(id) ?? null;
    }
    if (id !== null && onPath.has(id)) {
      const cycle = path.slice(path.indexOf(id));
      const breakAt = cycle.reduce((a, b) => (b < a ? b : a));
      result.set(breakAt, null);
    }
    path.forEach((p) => rooted.add(p));
  }
  return result;
}

/** The folder a note is shown in: its own when that folder exists in the tree, else the root. */
export function effectiveNoteFolder(folderId: string | null | undefined, parents: Map<string, string | null>): string | null {
  return folderId != null && parents.has(folderId) ? folderId : null;
}
