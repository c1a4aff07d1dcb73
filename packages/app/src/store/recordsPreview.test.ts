import { describe, expect, test } from "vitest";
import type { FolderRecord, NoteRecord } from "./records";
import { decodeRecordsPreview, encodeRecordsPreview, previewWithLive } from "./recordsPreview";

const note = (id: string, patch: Partial<NoteRecord> = {}): NoteRecord => ({
  id, title: `Note ${id}`, folderId: null, pinned: false, favorite: false, archived: false, createdAt: 5, updatedAt: 9, ...patch,
});
const folder = (id: string, name: string, parentId: string | null = null): FolderRecord => ({ id, name, parentId });

describe("the sidebar's preview of the records", () => {
  test("keeps what the sidebar shows of each record, times aside", () => {
    const notes = [
      note("a"),
      note("b", { title: "Réunion — 14/12/2026", folderId: "f1", pinned: true }),
      note("c", { favorite: true, archived: true, icon: "lucide:star:amber" }),
      note("d", { title: "", icon: "🌱", pinned: true, favorite: true, tags: ["x"] }),
    ];
    const folders = [folder("f1", "Projets"), folder("f2", "Été 2026", "f1")];
    const back = decodeRecordsPreview(encodeRecordsPreview(notes, folders))!;
    const shown = ({ id, title, folderId, pinned, favorite, archived, icon }: NoteRecord) => ({ id, title, folderId, pinned, favorite, archived, icon });
    expect(back.notes.map(shown)).toEqual(notes.map(shown));
    expect(back.notes.every((n) => n.createdAt === 0 && n.updatedAt === 0 && !("tags" in n))).toBe(true);
    expect(back.folders).toEqual(folders);
  });

  test("stays small: 10,000 notes take well under the storage's quota", () => {
    const notes = Array.from({ length: 10_000 }, (_, i) => note(`id-${i}-abcdefghijklmnop`, { title: `Une note au titre moyen numéro ${i}` }));
    expect(encodeRecordsPreview(notes, []).length).toBeLessThan(1_000_000);
  });

  test.each([
    ["nothing stored", null],
    ["an empty text", ""],
    ["not JSON", "{notes"],
    ["another version", JSON.stringify({ v: 2, notes: [], folders: [] })],
    ["no folders", JSON.stringify({ v: 1, notes: [] })],
    ["a note row too short", JSON.stringify({ v: 1, notes: [["a", "t", null]], folders: [] })],
    ["a title that is not text", JSON.stringify({ v: 1, notes: [["a", 3, null, 0]], folders: [] })],
    ["a folder id that is a number", JSON.stringify({ v: 1, notes: [["a", "t", 7, 0]], folders: [] })],
    ["an icon that is not text", JSON.stringify({ v: 1, notes: [["a", "t", null, 0, {}]], folders: [] })],
    ["a bad folder row", JSON.stringify({ v: 1, notes: [], folders: [["f", "n"]] })],
    ["null", "null"],
    ["counts left out that are not counts", JSON.stringify({ v: 1, notes: [], folders: [], left: { folders: { f: -1 }, live: 0, archived: 0 } })],
    ["counts left out without the live ones", JSON.stringify({ v: 1, notes: [], folders: [], left: { folders: {}, archived: 0 } })],
  ])("%s gives no preview", (_name, text) => {
    expect(decodeRecordsPreview(text)).toBeNull();
  });

  test("a preview past its budget keeps its counts of what it leaves out, through the live records too", () => {
    const unlisted = { folders: new Map([["f1", 40]]), live: 41, archived: 3 };
    const back = decodeRecordsPreview(encodeRecordsPreview([note("a")], [folder("f1", "Projets")], unlisted))!;
    expect(back.unlisted).toEqual(unlisted);
    expect(previewWithLive(back, [note("n")], []).unlisted).toEqual(unlisted);
    expect(decodeRecordsPreview(encodeRecordsPreview([note("a")], []))!.unlisted).toBeUndefined();
  });

  test("records the document already holds take their place or are added, the others stay", () => {
    const preview = { notes: [note("a"), note("b")], folders: [folder("f1", "Projets")] };
    const merged = previewWithLive(preview, [note("b", { title: "Renommée" }), note("n", { title: "Nouvelle" })], [folder("f2", "Neuf")]);
    expect(merged.notes.map((n) => [n.id, n.title])).toEqual([["a", "Note a"], ["b", "Renommée"], ["n", "Nouvelle"]]);
    expect(merged.folders.map((f) => f.id)).toEqual(["f1", "f2"]);
    expect(preview.notes.map((n) => n.title)).toEqual(["Note a", "Note b"]); // the preview itself is left as it was
  });
});
