import { afterEach, beforeEach, describe, expect, test } from "vitest";
import {
  workspaceDoc,
  contentsMap,
  createNote,
  deleteNote,
  updateNote,
  touchNote,
  getNote,
  listNotes,
  getNoteText,
  getNoteContent,
  setNoteContent,
  findNoteByTitle,
  findOrCreateNoteByTitle,
  moveNotes,
  createFolder,
  renameFolder,
  deleteFolderKeepContent,
  deleteFolderTree,
  deleteSelection,
  importMarkdownFiles,
} from "./index";
import { freshWorkspace } from "../testing/replicas";

let updates = 0;
const countUpdate = () => updates++;
beforeEach(() => {
  freshWorkspace();
  updates = 0;
  workspaceDoc.on("update", countUpdate);
});
afterEach(() => workspaceDoc.off("update", countUpdate));

describe("each operation is one document update", () => {
  const cases: [string, number, () => void][] = [
    ["createNote with content", 1, () => createNote({ title: "A", content: "# A" })],
    ["deleteNote", 1, () => deleteNote(createNoteQuietly())],
    ["deleteNote of a missing id", 0, () => deleteNote("missing")],
    ["updateNote with several keys", 1, () => updateNote(createNoteQuietly(), { title: "B", pinned: true, icon: "🌱" })],
    ["updateNote of a missing id", 0, () => updateNote("missing", { title: "B" })],
    ["touchNote", 1, () => touchNote(createNoteQuietly())],
    ["setNoteContent (text and timestamp together)", 1, () => setNoteContent(createNoteQuietly(), "nouveau")],
    ["setNoteContent of a missing id", 0, () => setNoteContent("missing", "x")],
    ["moveNotes of three notes", 1, () => moveNotes([createNoteQuietly(), createNoteQuietly(), "missing", createNoteQuietly()], null)],
    ["moveNotes of missing ids only", 0, () => moveNotes(["missing"], null)],
    ["createFolder", 1, () => createFolder("Dossier")],
    ["renameFolder", 1, () => renameFolder(createFolderQuietly(), "Autre")],
    ["deleteFolderKeepContent with children", 1, () => deleteFolderKeepContent(folderWithContentQuietly())],
    ["deleteFolderTree", 1, () => deleteFolderTree(folderWithContentQuietly())],
    ["deleteSelection", 1, () => deleteSelection({ folderIds: [folderWithContentQuietly()], noteIds: [createNoteQuietly()] })],
    ["importMarkdownFiles of three files", 1, () => importMarkdownFiles([{ name: "a.md", content: "a" }, { name: "b.md", content: "b" }, { name: "c.md", content: "" }])],
    ["findOrCreateNoteByTitle creating", 1, () => findOrCreateNoteByTitle("Inconnue")],
  ];

  // Setup helpers whose own updates are not counted.
  function quietly<T>(make: () => T): T {
    workspaceDoc.off("update", countUpdate);
    try {
      return make();
    } finally {
      workspaceDoc.on("update", countUpdate);
    }
  }
  function createNoteQuietly() {
    return quietly(() => createNote({ title: "N", content: "texte" }));
  }
  function createFolderQuietly() {
    return quietly(() => createFolder("F"));
  }
  function folderWithContentQuietly() {
    return quietly(() => {
      const f = createFolder("F");
      createFolder("G", f);
      createNote({ folderId: f });
      return f;
    });
  }

  test.each(cases)("%s", (_name, expected, run) => {
    run();
    expect(updates).toBe(expected);
  });
});

describe("note records", () => {
  test("createNote defaults, empty title and empty content", () => {
    const before = Date.now();
    const id = createNote();
    const note = getNote(id)!;
    expect(note).toMatchObject({ id, title: "Nouvelle note", folderId: null, pinned: false, favorite: false, archived: false });
    expect(note.createdAt).toBeGreaterThanOrEqual(before);
    expect(note.updatedAt - note.createdAt).toBeGreaterThanOrEqual(0);
    expect(note.updatedAt - note.createdAt).toBeLessThan(50);
    expect(getNoteText(id)?.toString()).toBe("");

    const empty = createNote({ title: "", content: "", folderId: null });
    expect(getNote(empty)!.title).toBe("");
    expect(getNoteText(empty)).not.toBeNull();
    expect(getNoteContent(empty)).toBe("");
  });

  test("updateNote applies the patch in order, removes undefined keys and always stamps updatedAt", async () => {
    const id = createNote({ title: "A" });
    updateNote(id, { icon: "lucide:star:yellow", custom: 3 });
    expect(getNote(id)).toMatchObject({ icon: "lucide:star:yellow", custom: 3 });
    const stamped = getNote(id)!.updatedAt;
    await new Promise((r) => setTimeout(r, 3));
    updateNote(id, { icon: undefined, updatedAt: 1, id: "other" });
    const note = getNote(id)!;
    expect("icon" in note).toBe(false);
    expect(note.updatedAt).toBeGreaterThan(stamped);
    expect(note.id).toBe(id);
    expect(listNotes().map((n) => n.id)).toEqual([id]);
  });

  test("snapshots are plain copies; listNotes includes archived notes", () => {
    const a = createNote({ title: "A" });
    const b = createNote({ title: "B" });
    updateNote(b, { archived: true });
    const list = listNotes();
    expect(list.map((n) => n.id).sort()).toEqual([a, b].sort());
    list[0].title = "changed";
    expect(getNote(list[0].id)!.title).not.toBe("changed");
  });

  test("setNoteContent replaces the text; without a text it changes nothing, not even updatedAt", () => {
    const id = createNote({ content: "ancien" });
    setNoteContent(id, "nouveau texte");
    expect(getNoteContent(id)).toBe("nouveau texte");

    const orphan = createNote({ title: "Sans texte" });
    contentsMap.delete(orphan);
    const stamp = getNote(orphan)!.updatedAt;
    updates = 0;
    setNoteContent(orphan, "x");
    expect(updates).toBe(0);
    expect(getNote(orphan)!.updatedAt).toBe(stamp);
    expect(getNoteContent(orphan)).toBe("");
    expect(getNoteText(orphan)).toBeNull();
  });

  test("a record without its text, from a peer, reads as empty", () => {
    const rec = createNote({ title: "X", content: "a" });
    contentsMap.delete(rec);
    expect(getNoteContent(rec)).toBe("");
    expect(getNoteText(rec)).toBeNull();
  });

  test("deleteNote removes record and text", () => {
    const id = createNote({ content: "a" });
    deleteNote(id);
    expect(getNote(id)).toBeNull();
    expect(contentsMap.has(id)).toBe(false);
  });

  test("title lookup: trimmed, case-insensitive, first in map order, archived included", () => {
    const first = createNote({ title: "  Accueil " });
    createNote({ title: "ACCUEIL" });
    updateNote(first, { archived: true });
    const order = listNotes().map((n) => n.id);
    const expected = order.find((id) => getNote(id)!.title.trim().toLowerCase() === "accueil");
    updates = 0;
    expect(findOrCreateNoteByTitle(" aCCueil")).toBe(expected);
    expect(updates).toBe(0);
    expect(findNoteByTitle("accueil ")!.id).toBe(expected);
    expect(findNoteByTitle("absent")).toBeNull();
    // A title typed with decomposed accents is the same title.
    const reunion = createNote({ title: "R\u00e9union" });
    expect(findOrCreateNoteByTitle("Re\u0301union")).toBe(reunion);

    const created = findOrCreateNoteByTitle("   Projet  ");
    expect(getNote(created)).toMatchObject({ title: "Projet", folderId: null });
    expect(getNoteContent(created)).toBe("");
  });

  test("moveNotes gives every existing note the folder and one timestamp", () => {
    const f = createFolder("F");
    const a = createNote();
    const b = createNote();
    moveNotes([a, "missing", b], f);
    const [na, nb] = [getNote(a)!, getNote(b)!];
    expect([na.folderId, nb.folderId]).toEqual([f, f]);
    expect(na.updatedAt).toBe(nb.updatedAt);
    expect(getNote("missing")).toBeNull();
  });
});
