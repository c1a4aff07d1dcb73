// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import {
  createFolder, createNote, foldersMap, getNote, listFolders, notesMap, updateNote, 
} from "../store";
import { DialogHost } from "../ui/dialogs";
import {
  confirmDeleteFolderTree, confirmDeleteNote, confirmDeleteSelection, folderTreeDeletionMessage, selectionDeletionMessage,
} from "./noteCommands";
import { folderSelectionKey, noteSelectionKey } from "./selectionKeys";
import { freshWorkspace } from "../testing/replicas";

beforeEach(() => {
  freshWorkspace();
});
afterEach(cleanup);

/** A folder "Projets" with an empty sub-folder "Vide", one live and one archived note. */
function projects() {
  const projets = createFolder("Projets");
  const vide = createFolder("Vide", projets);
  const live = createNote({ title: "Plan", folderId: projets });
  const old = createNote({ title: "Ancien", folderId: projets });
  updateNote(old, { archived: true });
  return { projets, vide, live, old };
}

describe("deletion messages", () => {
  test.each([
    [
      "a folder with an empty sub-folder and two notes",
      () => [folderSelectionKey(projects().projets)],
      "2 dossiers et 2 notes (contenu des dossiers inclus) seront supprimés définitivement, y compris sur les appareils synchronisés.",
    ],
    [
      "a note inside a selected folder counts once",
      () => {
        const p = projects();
        return [folderSelectionKey(p.projets), noteSelectionKey(p.live)];
      },
      "2 dossiers et 2 notes (contenu des dossiers inclus) seront supprimés définitivement, y compris sur les appareils synchronisés.",
    ],
    [
      "one note alone, singular",
      () => [noteSelectionKey(createNote({ title: "Seule" }))],
      "1 note (contenu des dossiers inclus) seront supprimés définitivement, y compris sur les appareils synchronisés.",
    ],
    ["only keys of rows removed meanwhile", () => [noteSelectionKey("gone"), folderSelectionKey("gone")], null],
  ])("selection: %s", (_name, keys, message) => {
    expect(selectionDeletionMessage(keys())).toBe(message);
  });

  test.each([
    ["sub-folder and notes, archived included", () => projects().projets, "« Projets » et tout son contenu (1 sous-dossier · 2 notes) seront supprimés définitivement, y compris sur les appareils synchronisés."],
    ["an empty folder names only the notes, singular", () => createFolder("Rien"), "« Rien » et tout son contenu (0 note) seront supprimés définitivement, y compris sur les appareils synchronisés."],
    [
      "two sub-folders, one note",
      () => {
        const a = createFolder("A");
        createFolder("B", createFolder("C", a));
        createNote({ folderId: a });
        return a;
      },
      "« A » et tout son contenu (2 sous-dossiers · 1 note) seront supprimés définitivement, y compris sur les appareils synchronisés.",
    ],
  ])("folder tree: %s", (_name, make, message) => {
    expect(folderTreeDeletionMessage(make())).toBe(message);
  });
});

describe("delete only after confirming", () => {
  const cases = [
    {
      what: "a note",
      run: (p: ReturnType<typeof projects>) => confirmDeleteNote(p.live),
      title: "Supprimer la note ?",
      message: "« Plan » sera supprimée définitivement, y compris sur les appareils synchronisés.",
      submit: "Supprimer",
      gone: (p: ReturnType<typeof projects>) => getNote(p.live) === null && getNote(p.old) !== null,
    },
    {
      what: "a folder and its content",
      run: (p: ReturnType<typeof projects>) => confirmDeleteFolderTree(p.projets),
      title: "Supprimer le dossier et son contenu ?",
      message: "« Projets » et tout son contenu (1 sous-dossier · 2 notes) seront supprimés définitivement, y compris sur les appareils synchronisés.",
      submit: "Tout supprimer",
      gone: (p: ReturnType<typeof projects>) => listFolders().length === 0 && getNote(p.live) === null && getNote(p.old) === null,
    },
    {
      what: "a selection",
      run: (p: ReturnType<typeof projects>) => confirmDeleteSelection([folderSelectionKey(p.vide), noteSelectionKey(p.live)]),
      title: "Supprimer la sélection ?",
      message: "1 dossier et 1 note (contenu des dossiers inclus) seront supprimés définitivement, y compris sur les appareils synchronisés.",
      submit: "Supprimer",
      gone: (p: ReturnType<typeof projects>) =>
        listFolders().map((f) => f.name).join() === "Projets" && getNote(p.live) === null && getNote(p.old) !== null,
    },
  ];

  test.each(cases.flatMap((c) => [{ ...c, confirm: true }, { ...c, confirm: false }]))(
    "$what, confirmed: $confirm",
    async ({ run, title, message, submit, gone, confirm }) => {
      render(<DialogHost />);
      const p = projects();
      const before = { notes: notesMap.size, folders: foldersMap.size };
      let answer: Promise<boolean> | undefined;
      await act(async () => {
        answer = run(p);
      });
      const dialog = screen.getByRole("dialog", { name: title });
      expect(dialog.querySelector("p")?.textContent).toBe(message);
      const submitButton = screen.getByRole("button", { name: submit });
      expect(submitButton.className).toBe("danger-btn");
      // The danger style puts the focus on "Annuler", so Enter cancels.
      expect(document.activeElement?.textContent).toBe("Annuler");
      expect({ notes: notesMap.size, folders: foldersMap.size }).toEqual(before);
      await act(async () => {
        fireEvent.click(confirm ? submitButton : screen.getByRole("button", { name: "Annuler" }));
      });
      expect(await answer).toBe(confirm);
      if (confirm) expect(gone(p)).toBe(true);
      else expect({ notes: notesMap.size, folders: foldersMap.size }).toEqual(before);
    },
  );

  test("a missing note or an empty selection asks nothing", async () => {
    render(<DialogHost />);
    await act(async () => {
      expect(await confirmDeleteNote("missing")).toBe(false);
      expect(await confirmDeleteSelection([])).toBe(false);
      expect(await confirmDeleteFolderTree("missing")).toBe(false);
    });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
