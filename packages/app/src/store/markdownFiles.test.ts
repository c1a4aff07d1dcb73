import { expect, test } from "vitest";
import { createNote, exportNoteMarkdown, getNote, getNoteContent, importMarkdownFiles, listNotes, createFolder, noteFileName, importedTitle } from "./index";

test.each([
  ["a/b:c?", "a-b-c-.md"],
  ['\\*"<>|', "------.md"],
  ["   ", "note.md"],
  ["", "note.md"],
  ["?", "-.md"],
  ["  Mes   notes  ", "Mes   notes.md"],
  ["Réunion 12.03", "Réunion 12.03.md"],
])("export file name of %j is %j", (title, expected) => {
  expect(noteFileName(title)).toBe(expected);
});

test.each([
  ["Courses.md", "Courses"],
  ["NOTES.MD", "NOTES"],
  [".md", "Note importée"],
  ["  espace .md", "espace"],
  ["liste.txt", "liste.txt"],
  ["long.markdown", "long.markdown"],
  ["a.md.md", "a.md"],
])("imported file %j gets the title %j", (name, expected) => {
  expect(importedTitle(name)).toBe(expected);
});

test("export gives the whole stored text; import creates one note per file, duplicates included", () => {
  const text = "---\ntags: [a]\n---\n# Titre\n";
  const id = createNote({ title: "Plan: v2", content: text });
  expect(exportNoteMarkdown(id)).toEqual({ filename: "Plan- v2.md", content: text });
  expect(exportNoteMarkdown("missing")).toBeNull();

  const folder = createFolder("Import");
  const before = listNotes().length;
  const files = [{ name: "Plan- v2.md", content: text }, { name: "Plan- v2.md", content: text }];
  expect(importMarkdownFiles(files, folder)).toBe(2);
  const created = listNotes().slice(before);
  expect(created.map((n) => [n.title, n.folderId, getNoteContent(n.id)])).toEqual([
    ["Plan- v2", folder, text],
    ["Plan- v2", folder, text],
  ]);
  expect(importMarkdownFiles([])).toBe(0);
  expect(getNote(id)!.title).toBe("Plan: v2");
});
