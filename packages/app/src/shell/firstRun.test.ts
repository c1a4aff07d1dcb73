import "fake-indexeddb/auto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeEach, describe, expect, test } from "vitest";
import {
  contentsMap, createFolder, createNote, foldersMap, getNoteContent, listFolders, listNotes, notesMap, updateNote, workspaceDoc,
} from "../store";
import { createFromTemplate, guideNoteText, listTemplates, meetingTemplateText, seedFirstRun, welcomeNoteText } from "./firstRun";

const fixture = (name: string) => readFileSync(join(import.meta.dirname, "fixtures", name), "utf8");

beforeEach(() => {
  workspaceDoc.transact(() => {
    notesMap.clear();
    foldersMap.clear();
    contentsMap.clear();
  });
});

describe("first-run seed", () => {
  test("texts equal the fixtures byte for byte", () => {
    expect(welcomeNoteText).toBe(fixture("welcome.md"));
    expect(guideNoteText).toBe(fixture("guide.md"));
    expect(meetingTemplateText).toBe(fixture("meeting.md"));
    expect(guideNoteText.split("\n")[14]).toBe("| Barre latérale | ⌘\\\\ |");
  });

  test("an empty workspace gets the folder and three notes, in four updates, the welcome note last", () => {
    let updates = 0;
    const count = () => updates++;
    workspaceDoc.on("update", count);
    const welcome = seedFirstRun();
    workspaceDoc.off("update", count);
    expect(updates).toBe(4);
    const folders = listFolders();
    expect(folders.map((f) => [f.name, f.parentId])).toEqual([["Modèles", null]]);
    const notes = listNotes();
    const byTitle = Object.fromEntries(notes.map((n) => [n.title, n]));
    expect(Object.keys(byTitle).sort()).toEqual(["Bienvenue dans Tolvar Notes", "Guide d'Tolvar Notes", "Réunion"]);
    expect(byTitle["Réunion"].folderId).toBe(folders[0].id);
    expect(byTitle["Guide d'Tolvar Notes"].folderId).toBeNull();
    expect(byTitle["Bienvenue dans Tolvar Notes"].id).toBe(welcome);
    expect(getNoteContent(welcome!)).toBe(fixture("welcome.md"));
    expect(getNoteContent(byTitle["Réunion"].id)).toBe(fixture("meeting.md"));
    expect(seedFirstRun()).toBeNull(); // a second call seeds nothing
    expect(listNotes()).toHaveLength(3);
  });

  test("a workspace whose only note is archived is not seeded", () => {
    const id = createNote({ title: "Vieille note" });
    updateNote(id, { archived: true });
    expect(seedFirstRun()).toBeNull();
    expect(listNotes()).toHaveLength(1);
    expect(listFolders()).toHaveLength(0);
  });
});

describe("templates", () => {
  test("only live notes directly inside the first folder named exactly Modèles", () => {
    const tpl = createFolder("Modèles");
    const sub = createFolder("Sous-dossier", tpl);
    createFolder("modèles");
    const a = createNote({ title: "Réunion", folderId: tpl });
    const archived = createNote({ title: "Ancien", folderId: tpl });
    updateNote(archived, { archived: true });
    createNote({ title: "Profond", folderId: sub });
    createNote({ title: "Racine" });
    expect(listTemplates().map((n) => n.id)).toEqual([a]);
  });

  test.each([
    { text: "# Réunion — {date}\n\n{date} et {date}\n", expected: "# Réunion — 14/12/2026\n\n14/12/2026 et 14/12/2026\n" },
    { text: "---\ntags: [x]\n---\nSans date\n", expected: "---\ntags: [x]\n---\nSans date\n" },
  ])("a dated copy of $text", ({ text, expected }) => {
    const folder = createFolder("Modèles");
    const id = createNote({ title: "Réunion", content: text, folderId: folder });
    const copy = createFromTemplate(listNotes().find((n) => n.id === id)!, new Date(2026, 11, 14, 10));
    const rec = listNotes().find((n) => n.id === copy)!;
    expect([rec.title, rec.folderId]).toEqual(["Réunion — 14/12/2026", null]);
    expect(getNoteContent(copy)).toBe(expected);
  });
});
