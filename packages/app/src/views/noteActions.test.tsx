import "fake-indexeddb/auto";
import { beforeEach, describe, expect, test, vi } from "vitest";
import {
  createFolder, createNote, getNote, listFolders, type NoteRecord,
} from "../store";
import { folderContextMenu, noteContextMenu } from "../shell/sidebar/menus";
import { noteActionsMenu, type NoteActionHandlers } from "./noteActions";
import { freshWorkspace } from "../testing/replicas";

beforeEach(() => {
  freshWorkspace();
});

const labels = (items: { label: string; separator?: boolean }[]) => items.map((i) => (i.separator ? "—" : i.label));

const handlers = (): NoteActionHandlers => ({
  exportMarkdown: vi.fn(),
  move: vi.fn(),
  toggleArchived: vi.fn(),
  remove: vi.fn(),
});

const noteRecord = (): NoteRecord => getNote(createNote({ title: "Plan" }))!;

describe("note view actions menu", () => {
  test.each([
    {
      name: "no folder: only the root row, no caption",
      folders: [] as string[],
      archived: false,
      expected: ["Exporter en .md", "—", "Racine", "—", "Archiver", "Supprimer définitivement"],
    },
    {
      name: "ten folders: the root and the first seven by name",
      folders: ["j", "b", "h", "a", "e", "c", "i", "d", "g", "f"],
      archived: false,
      expected: ["Exporter en .md", "—", "Déplacer vers…", "Racine", "a", "b", "c", "d", "e", "f", "g", "—", "Archiver", "Supprimer définitivement"],
    },
    {
      name: "an archived note",
      folders: ["Projets"],
      archived: true,
      expected: ["Exporter en .md", "—", "Déplacer vers…", "Racine", "Projets", "—", "Désarchiver", "Supprimer définitivement"],
    },
  ])("$name", ({ folders, archived, expected }) => {
    for (const name of folders) createFolder(name);
    const note = { ...noteRecord(), archived };
    expect(labels(noteActionsMenu(note, listFolders(), handlers()))).toEqual(expected);
  });

  test("a nested folder is labelled with its whole path, and each row moves to its folder", () => {
    const parent = createFolder("Projets");
    const child = createFolder("Alpha", parent);
    const h = handlers();
    const items = noteActionsMenu(noteRecord(), listFolders(), h);
    const rows = items.filter((i) => ["Racine", "Alpha", "Projets", "Projets / Alpha"].includes(i.label));
    expect(rows.map((r) => r.label)).toEqual(["Racine", "Projets / Alpha", "Projets"]);
    rows.forEach((r) => r.onClick!());
    expect(vi.mocked(h.move).mock.calls).toEqual([[null], [child], [parent]]);
    expect(items.find((i) => i.label === "Supprimer définitivement")?.danger).toBe(true);
    expect(items.find((i) => i.label === "Déplacer vers…")?.onClick).toBeUndefined();
  });

  test("optional features join when they are given, in their places", () => {
    const items = noteActionsMenu(noteRecord(), [], { ...handlers(), openHistory: vi.fn(), sendToBoard: vi.fn(), exportPdf: vi.fn() });
    expect(labels(items).slice(0, 6)).toEqual([
      "Historique des versions…", "Envoyer vers un Kanban…", "—", "Exporter en PDF", "Exporter en .md", "—",
    ]);
  });

  test("while a PDF export runs, its entry shows the progress and takes no click", () => {
    const items = noteActionsMenu(noteRecord(), [], { ...handlers(), exportPdf: vi.fn(), exportPdfBusy: "Export PDF : page 3 sur 9…" });
    const entry = items.find((i) => i.label.startsWith("Export PDF"));
    expect(entry?.label).toBe("Export PDF : page 3 sur 9…");
    expect(entry?.onClick).toBeUndefined();
    expect(items.some((i) => i.label === "Exporter en PDF")).toBe(false);
  });
});

describe("sidebar context menus", () => {
  test.each([
    [{}, ["Épingler", "Ajouter aux favoris", "Exporter en .md", "—", "Archiver", "Supprimer définitivement"]],
    [{ pinned: true, favorite: true, archived: true }, ["Désépingler", "Retirer des favoris", "Exporter en .md", "—", "Désarchiver", "Supprimer définitivement"]],
  ])("note %o", (flags, expected) => {
    expect(labels(noteContextMenu({ ...noteRecord(), ...flags }))).toEqual(expected);
  });

  test.each([
    ["Épingler", "pinned"],
    ["Ajouter aux favoris", "favorite"],
    ["Archiver", "archived"],
  ] as const)("%s flips %s in the store", (label, field) => {
    const note = noteRecord();
    noteContextMenu(note).find((i) => i.label === label)!.onClick!();
    expect(getNote(note.id)![field]).toBe(true);
  });

  test("folder menu: order, danger entries, and the keep-content delete acting at once", () => {
    const parent = createFolder("Parent");
    const id = createFolder("Projets", parent);
    const inside = createNote({ folderId: id });
    const opened: string[] = [];
    const items = folderContextMenu(listFolders().find((f) => f.id === id)!, { openNote: (n) => opened.push(n), expand: vi.fn() });
    expect(labels(items)).toEqual([
      "Nouvelle note ici", "Nouveau sous-dossier", "Renommer", "—", "Supprimer le dossier et tout son contenu", "Supprimer (contenu conservé)",
    ]);
    expect(items.filter((i) => i.danger).map((i) => i.label)).toEqual(["Supprimer le dossier et tout son contenu", "Supprimer (contenu conservé)"]);
    items[0].onClick!();
    expect(getNote(opened[0])?.folderId).toBe(id);
    items[5].onClick!();
    expect(listFolders().map((f) => f.name)).toEqual(["Parent"]);
    expect([getNote(inside)?.folderId, getNote(opened[0])?.folderId]).toEqual([parent, parent]);
  });
});
