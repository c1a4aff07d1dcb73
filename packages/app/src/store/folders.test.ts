import { beforeEach, describe, expect, test } from "vitest";
import {
  notesMap,
  foldersMap,
  contentsMap,
  createNote,
  getNote,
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
  type FolderRecord,
} from "./index";
import { freshWorkspace } from "../testing/replicas";

beforeEach(() => {
  freshWorkspace();
});

function setParent(id: string, parentId: string | null) {
  foldersMap.get(id)!.set("parentId", parentId);
}

describe("folder records", () => {
  test("names are kept exactly and listed in French order", () => {
    for (const name of ["zèbre", "Été", "abricot", " espace "]) createFolder(name);
    const id = createFolder("Ecole");
    renameFolder(id, "école");
    renameFolder("missing", "x");
    expect(listFolders().map((f) => f.name)).toEqual([" espace ", "abricot", "école", "Été", "zèbre"]);
    expect(listFolders().every((f) => f.parentId === null)).toBe(true);
  });

  test("deleting a folder with its content kept hands children and notes to its parent, updatedAt untouched", () => {
    const top = createFolder("Haut");
    const mid = createFolder("Milieu", top);
    const child = createFolder("Enfant", mid);
    const note = createNote({ folderId: mid });
    const stamp = getNote(note)!.updatedAt;
    deleteFolderKeepContent(mid);
    expect(foldersMap.has(mid)).toBe(false);
    expect(foldersMap.get(child)!.get("parentId")).toBe(top);
    expect(getNote(note)).toMatchObject({ folderId: top, updatedAt: stamp });

    deleteFolderKeepContent(top);
    expect(foldersMap.get(child)!.get("parentId")).toBeNull();
    expect(getNote(note)!.folderId).toBeNull();
  });

  test("deleting one folder of a two-folder cycle leaves the other at the root, not its own parent", () => {
    const a = createFolder("A");
    const b = createFolder("B", a);
    setParent(a, b);
    const note = createNote({ folderId: a });
    deleteFolderKeepContent(a);
    expect(foldersMap.get(b)!.get("parentId")).toBeNull();
    expect(getNote(note)!.folderId).toBe(b);
  });

  test("subtree collection and breadcrumb stop on cycles and missing folders", () => {
    const a = createFolder("A");
    const b = createFolder("B", a);
    setParent(a, b);
    const n = createNote({ folderId: b });
    const tree = collectFolderTree(a);
    expect(tree.folderIds).toEqual([a, b]);
    expect(tree.noteIds).toEqual([n]);
    expect(folderBreadcrumb(a)).toEqual(["B", "A"]);

    const orphan = createFolder("Orphelin", "deleted-elsewhere");
    expect(folderBreadcrumb(orphan)).toEqual(["Orphelin"]);
    expect(folderBreadcrumb(null)).toEqual([]);
    expect(folderBreadcrumb("missing")).toEqual([]);
    expect(collectFolderTree("missing")).toEqual({ folderIds: [], noteIds: [] });
  });

  test("deleteFolderTree removes the subtree's notes with their texts and leaves the rest", () => {
    const top = createFolder("Haut");
    const sub = createFolder("Sous", top);
    const inside = createNote({ folderId: sub, content: "x" });
    const outside = createNote({ content: "y" });
    const sibling = createFolder("Voisin");
    deleteFolderTree(top);
    expect([foldersMap.has(top), foldersMap.has(sub), foldersMap.has(sibling)]).toEqual([false, false, true]);
    expect([notesMap.has(inside), contentsMap.has(inside)]).toEqual([false, false]);
    expect(notesMap.has(outside)).toBe(true);
  });

  test("deleteSelection counts a note listed on its own and inside a listed folder once", () => {
    const f = createFolder("F");
    createFolder("G", f);
    const inside = createNote({ folderId: f });
    const loose = createNote();
    expect(deleteSelection({ folderIds: [f], noteIds: [inside, loose, "missing"] })).toEqual({ folders: 2, notes: 2 });
    expect(notesMap.size).toBe(0);
    expect(deleteSelection({})).toEqual({ folders: 0, notes: 0 });
  });
});

describe("tree placement of orphans and cycles", () => {
  const f = (id: string, parentId: string | null): FolderRecord => ({ id, name: id, parentId });
  const cases: [string, FolderRecord[], Record<string, string | null>][] = [
    ["plain tree", [f("a", null), f("b", "a"), f("c", "b")], { a: null, b: "a", c: "b" }],
    ["parent deleted on another device", [f("a", "gone"), f("b", "a")], { a: null, b: "a" }],
    ["two-folder cycle broken at the smaller id", [f("b", "a"), f("a", "b")], { a: null, b: "a" }],
    ["self-parent", [f("a", "a")], { a: null }],
    ["cycle with a branch hanging off it", [f("x", "z"), f("y", "x"), f("z", "y"), f("w", "y")], { x: null, y: "x", z: "y", w: "y" }],
  ];
  test.each(cases)("%s", (_name, folders, expected) => {
    const parents = effectiveFolderParents(folders);
    expect(Object.fromEntries(parents)).toEqual(expected);
    // Every folder must be reachable from the root.
    for (const id of parents.keys()) {
      const seen = new Set<string>();
      let cur: string | null = id;
      while (cur !== null) {
        expect(seen.has(cur)).toBe(false);
        seen.add(cur);
        cur = parents.get(cur) ?? null;
      }
    }
  });

  test("a note whose folder is missing shows at the root", () => {
    const parents = effectiveFolderParents([f("a", null)]);
    expect([effectiveNoteFolder("a", parents), effectiveNoteFolder("gone", parents), effectiveNoteFolder(null, parents)]).toEqual(["a", null, null]);
  });
});
