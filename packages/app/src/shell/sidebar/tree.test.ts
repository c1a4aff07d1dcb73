import { describe, expect, test } from "vitest";
import type { FolderRecord, NoteRecord } from "../../store";
import { byTitle, flattenTree, sidebarModel, sortByTitle } from "./tree";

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
