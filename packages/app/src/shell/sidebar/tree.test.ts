import { describe, expect, test } from "vitest";
import type { FolderRecord, NoteRecord } from "../../store";
import { byTitle, flattenTree, patchSidebarModel, sidebarModel, sortByTitle, type SidebarModel } from "./tree";

const note = (id: string, title: string = id, folderId: string | null = null): NoteRecord =>
  ({ id, title, folderId, updatedAt: 0 }) as NoteRecord;

test("the flattened tree lists expanded folders' contents in place, collapsed ones' not at all", () => {
  const folder = (id: string, parentId: string | null): FolderRecord => ({ id, name: id, parentId }) as FolderRecord;
    const model = sidebarModel(
    [note("r2"), note("a1", "a1", "A"), note("b1", "b1", "B"), note("r1"), note("c1", "c1", "C")],
    [folder("A", null), folder("B", "A"), folder("C", null)],
  );
  const rows = flattenTree(model, (id) => id !== "C");
  expect(rows.map((r) => `${r.depth}:${r.key}`)).toEqual(["0:f:A", "1:f:B", "2:n:b1", "1:n:a1", "0:f:C", "0:n:r1", "0:n:r2"]);
  expect(rows.filter((r) => r.kind === "folder").map((r) => r.kind === "folder" && r.count)).toEqual([2, 1, 1]);
});

describe("sorting by title from the last order", () => {
  /** The plain sort: by title, equal titles in the given order. */
  const fresh = (notes: NoteRecord[]) => [...notes].sort(byTitle);
  const base = ["Écrit", "alpha", "Béta", "zèbre", "Alpha", "delta", "Delta", "même", "même"].map((t, i) => note(`n${i}`, t));
  test.each([
    { name: "nothing changed", change: (ns: NoteRecord[]) => ns },
    { name: "one title edited", change: (ns: NoteRecord[]) => ns.map((n) => (n.id === "n3" ? note("n3", "abc") : n)) },
    { name: "a note added and one removed", change: (ns: NoteRecord[]) => [...ns.filter((n) => n.id !== "n1"), note("x", "Cèdre")] },
    { name: "a title joins equal ones", change: (ns: NoteRecord[]) => ns.map((n) => (n.id === "n0" ? note("n0", "même") : n)) },
    { name: "equal titles change places", change: (ns: NoteRecord[]) => [ns[8], ...ns.slice(0, 8)] },
    { name: "every title edited", change: (ns: NoteRecord[]) => ns.map((n) => note(n.id, `${n.title}!`)) },
    { name: "many notes added", change: (ns: NoteRecord[]) => [...ns, ...Array.from({ length: 40 }, (_, i) => note(`m${i}`, `Note ${(i * 7) % 40}`))] },
  ])("$name: the same order as a fresh sort", ({ change }) => {
    const previous = fresh(base);
    const next = change(base);
    expect(sortByTitle([...next], previous).map((n) => n.id)).toEqual(fresh(next).map((n) => n.id));
  });
});

describe("patching the model", () => {
  const note = (i: number, extra: Partial<NoteRecord> = {}): NoteRecord => ({
    id: `n${i}`, title: `Note ${String(i).padStart(5, "0")}`, folderId: null, pinned: false, favorite: false, archived: false,
    createdAt: i, updatedAt: i, ...extra,
  });
  const ids = (m: SidebarModel) => [...m.folderNotes].map(([k, ns]) => [k, ns.map((n) => `${n.id}:${n.title}`)]);

  test.each([
    { name: "a few retitles in a long list are patched in", changed: 20, patched: true },
    { name: "a quarter of a long list retitled would shift it over and over: built afresh instead", changed: 2000, patched: false },
  ])("$name", ({ changed, patched }) => {
    const before = Array.from({ length: 8000 }, (_, i) => note(i));
    const model = sidebarModel(before, []);
    const after = before.map((n, i) => (i % (8000 / changed) === 0 ? { ...n, title: `Z ${n.title}` } : n));
    const changes = before.flatMap((n, i) => (after[i] !== n ? [[n, after[i]] as const] : []));
    expect(changes).toHaveLength(changed);
    const result = patchSidebarModel(model, changes);
    expect(result !== null).toBe(patched);
    if (result) expect(ids(result)).toEqual(ids(sidebarModel(after, [])));
  });

  test("new notes go into their folder's list in title order, and count as shown", () => {
    const folders: FolderRecord[] = [{ id: "f", name: "Dossier", parentId: null }];
    const before = [note(2, { folderId: "f" }), note(8, { folderId: "f" }), note(5)];
    const added = [note(1, { folderId: "f" }), note(9, { folderId: "f" }), note(4, { folderId: "f" }), note(7)];
    const result = patchSidebarModel(sidebarModel(before, folders), added.map((n) => [undefined, n] as const))!;
    expect(result).not.toBeNull();
    expect(ids(result)).toEqual(ids(sidebarModel([...before, ...added], folders)));
    expect(result.liveCount).toBe(7);
    for (const extra of [{ pinned: true }, { favorite: true }, { archived: true }, { title: before[0].title }]) {
      expect(patchSidebarModel(sidebarModel(before, folders), [[undefined, note(3, { folderId: "f", ...extra })]])).toBeNull();
    }
  });
});
