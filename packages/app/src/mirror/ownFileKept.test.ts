import { describe, expect, it } from "vitest";
import { deleteNote } from "../store";
import { mirrorHarness } from "./testing/harness";

const R = "TolvarNotes";
type H = ReturnType<typeof mirrorHarness>;

async function passes(h: H, n = 2) {
  for (let i = 0; i < n; i++) await h.pass();
}

/** The texts of the live notes, sorted. */
function texts(h: H) {
  return h.store
    .listNotes()
    .filter((n) => !n.archived)
    .map((n) => h.store.getNoteContent(n.id))
    .sort();
}

// A file leaves the disk only once its text has a file again, or once the user removed the note.
describe("a note whose name is taken keeps the file that holds its text", () => {
  it("a file whose cleaned-up name is another note's: kept, and mirrored both ways for its note", async () => {
    const h = mirrorHarness();
    h.store.createNote({ title: "Tiret-x", content: "le tiret" });
    await h.pass();
    h.fs.outside.write(`${R}/Tiret\\x.md`, "la barre");
    await passes(h);
    expect(texts(h)).toEqual(["la barre", "le tiret"]);
    expect(h.fs.read(`${R}/Tiret\\x.md`)).toBe("la barre");
    expect(h.fs.read(`${R}/Tiret-x.md`)).toBe("le tiret");

    const bar = h.store.listNotes().find((n) => h.store.getNoteContent(n.id) === "la barre")!;
    h.store.setNoteContent(bar.id, "la barre, suite");
    await passes(h);
    expect(h.fs.read(`${R}/Tiret\\x.md`)).toBe("la barre, suite");
    h.fs.outside.write(`${R}/Tiret\\x.md`, "la barre, d'ailleurs");
    await passes(h);
    expect(h.store.getNoteContent(bar.id)).toBe("la barre, d'ailleurs");
    expect(h.fs.read(`${R}/Tiret-x.md`)).toBe("le tiret");

    // a name of its own: written there, and only then the old file goes
    h.store.updateNote(bar.id, { title: "Barre" });
    await passes(h);
    expect(h.fs.read(`${R}/Barre.md`)).toBe("la barre, d'ailleurs");
    expect(h.fs.has(`${R}/Tiret\\x.md`)).toBe(false);
    expect(texts(h)).toEqual(["la barre, d'ailleurs", "le tiret"]);
  });

  it("a note retitled to a title another note has: its old file stays until the name is free", async () => {
    const h = mirrorHarness();
    const older = h.store.createNote({ title: "Cible", content: "la cible" });
    const renamed = h.store.createNote({ title: "Source", content: "la source" });
    await h.pass();
    h.store.updateNote(renamed, { title: "Cible" });
    const report = await h.pass();
    await h.pass();
    expect(report.filesRemoved).toBe(0);
    expect(h.fs.read(`${R}/Source.md`)).toBe("la source");
    expect(h.fs.read(`${R}/Cible.md`)).toBe("la cible");

    // the user removes the note holding the name: the retitled note takes it, then its old file goes
    deleteNote(older);
    await passes(h, 3);
    expect(h.fs.read(`${R}/Cible.md`)).toBe("la source");
    expect(h.fs.has(`${R}/Source.md`)).toBe(false);
    expect(texts(h)).toEqual(["la source"]);
  });

  it("a note retitled where its new file can't be written: the old file stays until the new one is there", async () => {
    const h = mirrorHarness();
    const id = h.store.createNote({ title: "Plan", content: "p", folderId: h.store.createFolder("Projets") });
    await h.pass();
    const unlock = h.fs.readOnly(`${R}/Projets`);
    h.store.updateNote(id, { title: "Plan 2" });
    const report = await h.pass();
    await h.pass();
    expect(report.notesWithoutFile).toEqual([expect.objectContaining({ id, reason: "failed" })]);
    expect(report.removalsFailed).toEqual([]);
    expect(h.fs.read(`${R}/Projets/Plan.md`)).toBe("p");
    unlock();
    await passes(h);
    expect(h.fs.read(`${R}/Projets/Plan 2.md`)).toBe("p");
    expect(h.fs.has(`${R}/Projets/Plan.md`)).toBe(false);
    expect(h.liveTitles()).toEqual(["Plan 2"]);
  });

  it.each([
    ["deleted", (_h: H, id: string) => deleteNote(id)],
    ["archived", (h: H, id: string) => h.store.updateNote(id, { archived: true })],
  ])("a note %s by the user loses its file", async (_, remove) => {
    const h = mirrorHarness();
    const id = h.store.createNote({ title: "Plan", content: "p" });
    h.store.createNote({ title: "Autre", content: "a" });
    await h.pass();
    remove(h, id);
    await passes(h);
    expect(h.fs.has(`${R}/Plan.md`)).toBe(false);
    expect(h.fs.read(`${R}/Autre.md`)).toBe("a");
  });
});
