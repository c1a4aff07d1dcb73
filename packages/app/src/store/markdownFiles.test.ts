import { expect, test } from "vitest";
import { createNote, exportNoteMarkdown, getNote, getNoteContent, importMarkdownFiles, importMarkdownFilesInSlices, listNotes, createFolder, noteFileName, importedTitle, setNoteContent } from "./index";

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

test("a large import goes in by slices: the first notes show at once, a change between slices is kept", async () => {
  const before = listNotes().length;
  const files = Array.from({ length: 12 }, (_, i) => ({ name: `Lot ${i}.md`, content: `texte ${i}` }));
  let clock = 0;
  const seenAtPauses: number[] = [];
  let typed: string | null = null;
  const count = await importMarkdownFilesInSlices(files, null, {
    budgetMs: 3,
    now: () => (clock += 1),
    pause: async () => {
      seenAtPauses.push(listNotes().length - before);
      // the user types into a note just imported while the import goes on
      typed ??= listNotes()[before].id;
      setNoteContent(typed, "modifiée pendant l'import");
    },
  });
  expect(count).toBe(12);
  expect(seenAtPauses[0]).toBeGreaterThan(0);
  expect(seenAtPauses[0]).toBeLessThan(12);
  expect(seenAtPauses).toEqual([...seenAtPauses].sort((a, b) => a - b));
  const created = listNotes().slice(before);
  expect(created.map((n) => n.title)).toEqual(files.map((f) => f.name.replace(".md", "")));
  expect(getNoteContent(typed!)).toBe("modifiée pendant l'import");
});
