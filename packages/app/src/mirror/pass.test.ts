import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import { loadSyncedDirs, loadSyncedFiles, mirrorFilesKey } from "./records";
import * as Y from "yjs";
import { contentsMap, deleteNote, foldersMap, getNoteText, setNoteContent, workspaceDoc } from "../store";
import { keepInHistory, listSnapshots } from "../history/historyDb";
import type { MirrorStore } from "./storeApi";
import { contentHash } from "./naming";
import { mirrorHarness } from "./testing/harness";

const R = "TolvarNotes";

/** Reads and writes of a pass: the figures a quiet pass must keep at zero. */
function io(fs: { calls: Record<string, number> }) {
  const { readTextFile, writeTextFile, writeTextFiles, writeFile, removeIfUnchanged, remove } = fs.calls;
  return { readTextFile, writeTextFile, writeTextFiles, writeFile, removeIfUnchanged, remove };
}
const quiet = { readTextFile: 0, writeTextFile: 0, writeTextFiles: 0, writeFile: 0, removeIfUnchanged: 0, remove: 0 };

function seeded(options: { foldCase?: boolean } = {}, history?: Pick<MirrorStore, "keepVersion">) {
  const h = mirrorHarness(options, history);
  const models = h.store.createFolder("Modèles");
  h.store.createFolder("Vide");
  h.store.createNote({ title: "Réunion", content: "# Réunion\n", folderId: models });
  h.store.createNote({ title: "Bienvenue", content: "Bonjour" });
  return h;
}

describe("first pass and echo", () => {
  it("writes every live note and folder, then a pass after it reads and writes nothing", async () => {
    const h = seeded();
    h.store.updateNote(h.store.createNote({ title: "Vieille", content: "x" }), { archived: true });
    await h.pass();
    expect(h.fs.listFiles()).toEqual([`${R}/.tolvar-mirror`, `${R}/Bienvenue.md`, `${R}/Modèles/Réunion.md`]);
    expect(h.fs.read(`${R}/Modèles/Réunion.md`)).toBe("# Réunion\n");
    expect(h.fs.has(`${R}/Vide`)).toBe(true);
    expect(JSON.parse(h.storage.map.get(mirrorFilesKey)!)).toHaveProperty([`${R}/Bienvenue.md`, "h"], "3878843460:7");

    h.fs.resetCalls();
    const saves = vi.spyOn(h.storage, "setItem");
    const report = await h.pass();
    expect(io(h.fs)).toEqual(quiet);
    // Root, Modèles and Vide listed once: the listing carries each file's size and time (no stat), and the
    // second walk reuses it when the pass changed nothing on disk. Unchanged records aren't stored again.
    expect(h.fs.calls).toMatchObject({ readDir: 3, stat: 0 });
    expect(saves).not.toHaveBeenCalled();
    expect(report.notesReplaced + report.notesCreated + report.notesArchived + report.foldersCreated).toBe(0);
  });

  it.each([
    ["listings that carry size and time", true, 0],
    ["listings without them: one stat per note file", false, 2],
  ])("with %s the echo pass is quiet", async (_, listingStats, stats) => {
    const h = mirrorHarness({ listingStats });
    const models = h.store.createFolder("Modèles");
    h.store.createNote({ title: "Réunion", content: "# Réunion\n", folderId: models });
    h.store.createNote({ title: "Bienvenue", content: "Bonjour" });
    await h.pass();
    h.fs.outside.write(`${R}/Bienvenue.md`, "Bonjour dehors");
    await h.pass();
    expect(h.note("Bienvenue").text).toBe("Bonjour dehors");
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
    expect(h.fs.calls.stat).toBe(stats);
  });

  it("a note edited in the app is written once and the echo is quiet", async () => {
    const h = seeded();
    await h.pass();
    h.store.setNoteContent(h.note("Bienvenue").id, "Bonjour à tous");
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual({ ...quiet, writeTextFiles: 1 });
    expect(h.fs.calls.readDir).toBe(3 + 1); // after its write the second walk lists the root again, only it
    expect(h.fs.read(`${R}/Bienvenue.md`)).toBe("Bonjour à tous");
    expect(JSON.parse(h.storage.map.get(mirrorFilesKey)!)[`${R}/Bienvenue.md`].h).toBe(h.state.files.get(`${R}/Bienvenue.md`)!.h);
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
  });
});

describe("which side wins", () => {
  it("a file edited outside replaces the note and is not written back", async () => {
    const h = seeded();
    await h.pass();
    h.fs.outside.write(`${R}/Modèles/Réunion.md`, "# Réunion\nordre du jour\n");
    h.fs.resetCalls();
    await h.pass();
    expect(h.note("Réunion").text).toBe("# Réunion\nordre du jour\n");
    expect(io(h.fs)).toEqual({ ...quiet, readTextFile: 1 });
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
  });

  it("when both sides changed the file wins and the app's text goes to the note's version history", async () => {
    const h = seeded({}, { keepVersion: keepInHistory });
    await h.pass();
    const id = h.note("Réunion").id;
    h.store.setNoteContent(id, "# Réunion\nversion appli\n");
    h.fs.outside.write(`${R}/Modèles/Réunion.md`, "# Réunion\nversion fichier\n");
    const report = await h.pass();
    expect([report.appVersionsInHistory, report.appVersionsKept, report.notesReplaced]).toEqual([1, 0, 1]);
    expect(h.note("Réunion").text).toBe("# Réunion\nversion fichier\n");
    expect((await listSnapshots(id)).map((s) => s.content)).toEqual(["# Réunion\nversion appli\n"]);
    expect(h.liveTitles()).toEqual(["Bienvenue", "Réunion"]);
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
  });

  it("text typed while the history is written is kept too, the file still wins", async () => {
    const typed = ["# Réunion\nversion appli, suite", "# Réunion\nversion appli, suite et fin"];
    const keptTexts: string[] = [];
    const keepVersion = async (id: string, text: string) => {
      keptTexts.push(text);
      const next = typed.shift();
      if (next !== undefined) h.store.setNoteContent(id, next); // the user types during the write
      return true;
    };
    const h = seeded({}, { keepVersion });
    await h.pass();
    h.store.setNoteContent(h.note("Réunion").id, "# Réunion\nversion appli");
    h.fs.outside.write(`${R}/Modèles/Réunion.md`, "# Réunion\nversion fichier\n");
    const report = await h.pass();
    expect(keptTexts).toEqual(["# Réunion\nversion appli", "# Réunion\nversion appli, suite", "# Réunion\nversion appli, suite et fin"]);
    expect([report.appVersionsInHistory, report.appVersionsKept]).toEqual([1, 0]);
    expect(h.note("Réunion").text).toBe("# Réunion\nversion fichier\n");
  });

  const appText = "# Réunion\nversion appli\n";
  it.each([
    { name: "no version history", history: { keepVersion: undefined }, kept: appText },
    { name: "a history that cannot write", history: { keepVersion: async () => false }, kept: appText },
    { name: "a history that throws", history: { keepVersion: () => Promise.reject(new Error("base indisponible")) }, kept: appText },
    {
      name: "a note that keeps changing under the history's writes",
      history: {
        keepVersion: async (id: string, text: string) => {
          setNoteContent(id, text + "!"); // the user typing during every write: the last text goes to a note
          return true;
        },
      },
      kept: appText + "!!!",
    },
  ] as { name: string; history?: Pick<MirrorStore, "keepVersion">; kept: string }[])("when both sides changed and $name, the app's text stays as a note beside it", async ({ history, kept: keptText }) => {
    const h = seeded({}, history);
    await h.pass();
    h.store.setNoteContent(h.note("Réunion").id, "# Réunion\nversion appli\n");
    h.fs.outside.write(`${R}/Modèles/Réunion.md`, "# Réunion\nversion fichier\n");
    const report = await h.pass();
    expect([report.appVersionsInHistory, report.appVersionsKept]).toEqual([0, 1]);
    expect(h.note("Réunion").text).toBe("# Réunion\nversion fichier\n");
    const kept = h.note("Réunion (version de l'application du 2026-01-02 03h04)");
    expect(kept.text).toBe(keptText);
    expect(kept.folderId).toBe(h.note("Réunion").folderId);
    expect(h.fs.read(`${R}/Modèles/Réunion (version de l'application du 2026-01-02 03h04).md`)).toBe(kept.text);
  });

  it("a file touched without a change of text is read once and neither side changes", async () => {
    const h = seeded();
    await h.pass();
    h.fs.outside.write(`${R}/Bienvenue.md`, "Bonjour");
    h.fs.resetCalls();
    const report = await h.pass();
    expect(io(h.fs)).toEqual({ ...quiet, readTextFile: 1 });
    expect(report.notesReplaced).toBe(0);
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
  });

  it("a file without note or record becomes a note, in a folder chain made as needed", async () => {
    const h = seeded();
    await h.pass();
    h.fs.outside.write(`${R}/Projets/Client/Devis.MD`, "montant");
    h.fs.outside.write(`${R}/Deux  espaces.md`, "dd");
    h.fs.outside.mkdir(`${R}/Vides/Encore`);
    await h.pass();
    expect(h.note("Devis").text).toBe("montant");
    expect(h.folderPaths()).toEqual(["Modèles", "Projets", "Projets/Client", "Vide", "Vides", "Vides/Encore"]);
    // the title keeps the name as found; the file moves to the mirror's spelling of it
    expect(h.note("Deux  espaces").text).toBe("dd");
    expect(h.fs.has(`${R}/Deux  espaces.md`)).toBe(false);
    expect(h.fs.read(`${R}/Deux espaces.md`)).toBe("dd");
    expect(h.fs.has(`${R}/Vides/Encore`)).toBe(true);
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
    expect(h.folderPaths()).toHaveLength(6);
  });

  it("a large folder goes in by slices as it is read; a pass stopped between two loses and doubles nothing", async () => {
    const h = mirrorHarness();
    await h.pass();
    const names = ["Deux  espaces.md", ...Array.from({ length: 30 }, (_, i) => `Lot/N${i}.md`)];
    for (const [i, name] of names.entries()) h.fs.outside.write(`${R}/${name}`, `texte ${i}`);
    let notesAtLastRead = -1;
    h.fs.beforeCall = (op, path) => {
      if (op === "readTextFile" && path === `${R}/Lot/N29.md`) notesAtLastRead = h.store.listNotes().length;
    };
    // One file per slice; the page closes at the third pause between slices.
    let pauses = 0;
    const slices = { budgetMs: 0, pause: async () => {
      if (++pauses === 3) throw new Error("fenêtre fermée");
    } };
    await expect(h.pass({ slices })).rejects.toThrow("fenêtre fermée");
    h.fs.beforeCall = null;
    expect(notesAtLastRead).toBeGreaterThan(0); // the first notes showed while the folder was still read
    // What was stored says exactly which files are notes now: each record names its note.
    const stored = loadSyncedFiles(h.storage);
    const imported = h.store.listNotes();
    expect(imported.length).toBeGreaterThan(0);
    expect(imported.length).toBeLessThan(names.length);
    const recordedNotes = names.map((n) => stored.get(`${R}/${n}`)?.n).filter((n) => n !== undefined);
    expect(recordedNotes.sort()).toEqual(imported.map((n) => n.id).sort());

    // The next session starts from what was stored.
    h.state.files = stored;
    h.state.dirs = loadSyncedDirs(h.storage);
    h.state.recordsSaved = true;
    let updates = 0;
    const count = () => updates++;
    workspaceDoc.on("update", count);
    try {
      await h.pass();
      await h.pass();
    } finally {
      workspaceDoc.off("update", count);
    }
    expect(h.liveTitles()).toEqual(["Deux  espaces", ...Array.from({ length: 30 }, (_, i) => `N${i}`)].sort());
    expect(h.folderPaths()).toEqual(["Lot"]);
    expect(updates).toBeGreaterThan(0);
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
  });

  it.each([
    ["retitled", (h: ReturnType<typeof seeded>, id: string) => h.store.updateNote(id, { title: "Accueil" }), `${R}/Accueil.md`],
    ["moved", (h: ReturnType<typeof seeded>, id: string) => h.store.updateNote(id, { folderId: h.store.listFolders()[0].id }), `${R}/Modèles/Bienvenue.md`],
    ["archived", (h: ReturnType<typeof seeded>, id: string) => h.store.updateNote(id, { archived: true }), null],
  ])("a note %s in the app: new file written, old one removed, in one pass", async (_, change, newPath) => {
    const h = seeded();
    await h.pass();
    change(h, h.note("Bienvenue").id);
    await h.pass();
    expect(h.fs.has(`${R}/Bienvenue.md`)).toBe(false);
    if (newPath) expect(h.fs.read(newPath)).toBe("Bonjour");
    expect(h.store.listNotes()).toHaveLength(2);
  });

  it("restoring an archived note writes its file again", async () => {
    const h = seeded();
    await h.pass();
    const id = h.note("Bienvenue").id;
    h.store.updateNote(id, { archived: true });
    await h.pass();
    h.store.updateNote(id, { archived: false });
    await h.pass();
    expect(h.fs.read(`${R}/Bienvenue.md`)).toBe("Bonjour");
  });

  it("a retitled note whose old file was edited outside: the edit is kept as a note, never deleted unread", async () => {
    const h = seeded();
    await h.pass();
    h.store.updateNote(h.note("Bienvenue").id, { title: "Accueil" });
    h.fs.outside.write(`${R}/Bienvenue.md`, "Bonjour, modifié dehors");
    const report = await h.pass();
    expect(report.editsKeptAsNotes).toBe(1);
    expect(h.fs.read(`${R}/Accueil.md`)).toBe("Bonjour");
    expect(h.fs.read(`${R}/Bienvenue.md`)).toBe("Bonjour, modifié dehors");
    expect(h.note("Bienvenue").text).toBe("Bonjour, modifié dehors");
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
  });

  it("deleting a file outside archives its note; putting it back makes a new note", async () => {
    const h = seeded();
    await h.pass();
    const id = h.note("Bienvenue").id;
    h.fs.outside.remove(`${R}/Bienvenue.md`);
    await h.pass();
    expect(h.store.listNotes().find((n) => n.id === id)?.archived).toBe(true);
    h.fs.outside.write(`${R}/Bienvenue.md`, "Bonjour");
    await h.pass();
    expect(h.store.listNotes().find((n) => n.id === id)?.archived).toBe(true);
    expect(h.liveTitles()).toEqual(["Bienvenue", "Réunion"]);
  });

  it("deleting a directory outside archives its notes and deletes its folders, keeping what they held", async () => {
    const h = seeded();
    const models = h.store.listFolders().find((f) => f.name === "Modèles")!.id;
    const inner = h.store.createFolder("Interne", models);
    h.store.createNote({ title: "Dedans", content: "d", folderId: inner });
    const archived = h.store.createNote({ title: "Archivée", folderId: inner });
    h.store.updateNote(archived, { archived: true });
    await h.pass();
    h.fs.outside.remove(`${R}/Modèles`);
    const report = await h.pass();
    expect(report).toMatchObject({ notesArchived: 2, foldersDeleted: 2 });
    expect([h.note("Réunion").archived, h.note("Dedans").archived]).toEqual([true, true]);
    expect(h.folderPaths()).toEqual(["Vide"]);
    expect(h.note("Archivée").folderId).toBeNull(); // moved up to the root with its folders gone
    expect(h.fs.has(`${R}/Modèles`)).toBe(false);
  });
});

describe("folders", () => {
  it("a folder removed in the app takes its directory away but never the user's other files", async () => {
    const h = seeded();
    await h.pass();
    h.fs.outside.writeBytes(`${R}/Modèles/photo.png`, new Uint8Array([1, 2, 3]));
    const vide = h.store.listFolders().find((f) => f.name === "Vide")!.id;
    h.store.deleteFolderKeepContent(h.store.listFolders().find((f) => f.name === "Modèles")!.id);
    h.store.deleteFolderKeepContent(vide);
    await h.pass();
    expect(h.fs.read(`${R}/Réunion.md`)).toBe("# Réunion\n");
    expect(h.fs.has(`${R}/Modèles/Réunion.md`)).toBe(false);
    expect(h.fs.has(`${R}/Modèles/photo.png`)).toBe(true);
    expect(h.fs.has(`${R}/Vide`)).toBe(false);
  });

  it("a folder retitled in the app moves its notes and removes the old directory", async () => {
    const h = seeded();
    await h.pass();
    const models = h.store.listFolders().find((f) => f.name === "Modèles")!;
    h.store.deleteFolderKeepContent(models.id);
    const renamed = h.store.createFolder("Gabarits");
    h.store.updateNote(h.note("Réunion").id, { folderId: renamed });
    await h.pass();
    expect(h.fs.listFiles()).toEqual([`${R}/.tolvar-mirror`, `${R}/Bienvenue.md`, `${R}/Gabarits/Réunion.md`]);
    expect(h.fs.has(`${R}/Modèles`)).toBe(false);
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
    expect(h.folderPaths()).toEqual(["Gabarits", "Vide"]);
  });
});

describe("names the disk folds or keeps apart", () => {
  it("on a case-sensitive disk two titles differing in case are two files", async () => {
    const h = mirrorHarness({ foldCase: false });
    h.store.createNote({ title: "Idées", content: "majuscule" });
    h.store.createNote({ title: "idées", content: "minuscule" });
    await h.pass();
    expect(h.fs.read(`${R}/Idées.md`)).toBe("majuscule");
    expect(h.fs.read(`${R}/idées.md`)).toBe("minuscule");
    h.fs.outside.write(`${R}/idées.md`, "minuscule modifiée");
    await h.pass();
    expect(h.note("Idées").text).toBe("majuscule");
    expect(h.note("idées").text).toBe("minuscule modifiée");
  });

  it.each([
    ["folding disk, titles differing in case", true, ["Idées", "idées"]],
    ["same title twice", false, ["Même", "Même"]],
  ])("%s: one file, held by the oldest note, not rewritten on every pass", async (_, foldCase, titles) => {
    const h = mirrorHarness({ foldCase });
    const first = h.store.createNote({ title: titles[0], content: "premier" });
    const second = h.store.createNote({ title: titles[1], content: "second" });
    h.store.updateNote(first, { createdAt: 1000 });
    h.store.updateNote(second, { createdAt: 2000 });
    await h.pass();
    expect(h.fs.listFiles()).toHaveLength(2); // the marker and one note file
    expect(h.fs.read(`${R}/${titles[0]}.md`)).toBe("premier");
    for (let i = 0; i < 2; i++) {
      h.fs.resetCalls();
      await h.pass();
      expect(io(h.fs)).toEqual(quiet);
    }
    expect([first, second].map((id) => h.store.getNoteContent(id))).toEqual(["premier", "second"]);
  });

  it("a decomposed and a composed é name one file", async () => {
    const h = mirrorHarness();
    await h.pass();
    h.fs.outside.write(`${R}/Ide\u0301es.md`, "dehors");
    await h.pass();
    const id = h.store.listNotes()[0].id;
    h.store.updateNote(id, { title: "Id\u00e9es" });
    h.store.setNoteContent(id, "dedans");
    await h.pass();
    expect(h.fs.listFiles()).toEqual([`${R}/.tolvar-mirror`, `${R}/Ide\u0301es.md`]);
    expect(h.fs.read(`${R}/Ide\u0301es.md`)).toBe("dedans");
  });
});

describe("failures draw no conclusions", () => {
  it("a sub-directory that can't be listed: nothing below it archived, deleted or written blind", async () => {
    const h = seeded();
    const models = h.store.listFolders().find((f) => f.name === "Modèles")!.id;
    h.store.createFolder("Sous", models);
    h.store.createNote({ title: "Ordre", content: "1", folderId: models });
    await h.pass();
    h.store.updateNote(h.note("Réunion").id, { title: "Compte rendu" });
    h.store.setNoteContent(h.note("Ordre").id, "2");
    h.fs.fail("readDir", `${R}/Modèles`, "permission denied");
    h.fs.resetCalls();
    const report = await h.pass();
    expect(report).toMatchObject({ notesArchived: 0, filesRemoved: 0, foldersDeleted: 0, dirsRemoved: 0, foldersCreated: 0 });
    expect(io(h.fs)).toEqual(quiet);
    expect(h.liveTitles()).toEqual(["Bienvenue", "Compte rendu", "Ordre"]);
    expect(h.folderPaths()).toEqual(["Modèles", "Modèles/Sous", "Vide"]);
    h.fs.clearFailures();
    await h.pass();
    expect(h.fs.listFiles(`${R}/Modèles`)).toEqual([`${R}/Modèles/Compte rendu.md`, `${R}/Modèles/Ordre.md`]);
    expect(h.fs.read(`${R}/Modèles/Ordre.md`)).toBe("2");
    expect(h.fs.has(`${R}/Modèles/Sous`)).toBe(true);
  });

  it.each([
    ["deleted", (h: ReturnType<typeof seeded>) => h.fs.outside.remove(R)],
    ["moved away", (h: ReturnType<typeof seeded>) => h.fs.outside.rename(R, "Ailleurs")],
    ["replaced by an empty folder", (h: ReturnType<typeof seeded>) => { h.fs.outside.remove(R); h.fs.outside.mkdir(R); }],
  ])("a root folder %s: no archive, no folder deleted, the notes written again", async (_, change) => {
    const h = seeded();
    await h.pass();
    change(h);
    const report = await h.pass();
    expect(report).toMatchObject({ recordsReset: true, notesArchived: 0, foldersDeleted: 0, filesRemoved: 0 });
    expect(h.liveTitles()).toEqual(["Bienvenue", "Réunion"]);
    expect(h.folderPaths()).toEqual(["Modèles", "Vide"]);
    expect(h.fs.read(`${R}/Modèles/Réunion.md`)).toBe("# Réunion\n");
    expect(h.fs.has(`${R}/Vide`)).toBe(true);
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
  });

  it("files recorded for notes this workspace never held come in as notes; a note deleted here loses its file", async () => {
    // Records an import wrote while its notes never reached storage: the next session's document lacks them.
    const h = mirrorHarness();
    await h.pass();
    const texts = { [`${R}/Importée.md`]: "# Importée\nle seul exemplaire", [`${R}/Autre.md`]: "autre texte" };
    for (const [path, text] of Object.entries(texts)) {
      h.fs.outside.write(path, text);
      h.state.files.set(path, { h: contentHash(text), m: 0, s: -1, n: `jamais-${path.length}` });
    }
    const deleted = h.store.createNote({ title: "Supprimée", content: "partie" });
    await h.pass();
    deleteNote(deleted);
    const report = await h.pass();
    for (const [path, text] of Object.entries(texts)) expect(h.fs.read(path)).toBe(text);
    expect(h.liveTitles()).toEqual(["Autre", "Importée"]);
    expect(h.note("Importée").text).toBe(texts[`${R}/Importée.md`]);
    expect(h.fs.has(`${R}/Supprimée.md`)).toBe(false);
    expect(report.filesRemoved).toBe(1);
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
  });

  it("a root that can't be listed fails the pass and saves nothing", async () => {
    const h = seeded();
    await h.pass();
    const saved = h.storage.map.get(mirrorFilesKey);
    h.store.setNoteContent(h.note("Bienvenue").id, "autre");
    h.fs.fail("readDir", R, "I/O error", 1);
    await expect(h.pass()).rejects.toBe("I/O error");
    expect(h.storage.map.get(mirrorFilesKey)).toBe(saved);
    expect(h.fs.read(`${R}/Bienvenue.md`)).toBe("Bonjour");
  });

  it("a pass that fails after changing records has them stored by the next pass, quiet as it is", async () => {
    const h = seeded();
    await h.pass();
    h.store.setNoteContent(h.note("Bienvenue").id, "autre");
    let rootListings = 0;
    h.fs.fail("readDir", (p) => p === R && ++rootListings === 2, "I/O error"); // the second walk fails
    await expect(h.pass()).rejects.toBe("I/O error");
    expect(h.fs.read(`${R}/Bienvenue.md`)).toBe("autre");
    const written = h.state.files.get(`${R}/Bienvenue.md`)!;
    expect(JSON.parse(h.storage.map.get(mirrorFilesKey)!)[`${R}/Bienvenue.md`].h).not.toBe(written.h);
    h.fs.clearFailures();
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
    expect(JSON.parse(h.storage.map.get(mirrorFilesKey)!)[`${R}/Bienvenue.md`]).toEqual(written);
  });

  it("a file that isn't UTF-8 is skipped and never written over, even when its note changes", async () => {
    const h = seeded();
    await h.pass();
    const latin1 = new Uint8Array([0x63, 0x61, 0x66, 0xe9]); // "café" in Latin-1
    h.fs.outside.writeBytes(`${R}/Bienvenue.md`, latin1);
    h.fs.outside.writeBytes(`${R}/Latin.md`, latin1);
    h.store.setNoteContent(h.note("Bienvenue").id, "changé");
    h.fs.resetCalls();
    await h.pass();
    await h.pass();
    expect(h.fs.written.filter((p) => p.endsWith("Bienvenue.md") || p.endsWith("Latin.md"))).toEqual([]);
    expect(h.liveTitles()).toEqual(["Bienvenue", "Réunion"]);
    expect(h.note("Bienvenue").text).toBe("changé");
  });

  it("symbolic links are never followed, a loop changes nothing", async () => {
    const h = seeded();
    await h.pass();
    h.fs.outside.symlink(`${R}/Boucle`, R);
    h.fs.outside.symlink(`${R}/Lien.md`, `${R}/Bienvenue.md`);
    h.fs.resetCalls();
    const report = await h.pass();
    expect(io(h.fs)).toEqual(quiet);
    expect(report.notesCreated + report.foldersCreated).toBe(0);
    expect(h.liveTitles()).toEqual(["Bienvenue", "Réunion"]);
  });

  it("failed writes and removals are retried by later passes, losing nothing", async () => {
    const h = mirrorHarness({ listingStats: false });
    h.store.createNote({ title: "Réunion", content: "# Réunion\n", folderId: h.store.createFolder("Modèles") });
    h.store.createNote({ title: "Bienvenue", content: "Bonjour" });
    h.fs.fail("writeTextFiles", `${R}/Bienvenue.md`, "disk full", 1);
    const report = await h.pass();
    expect(h.fs.has(`${R}/Bienvenue.md`)).toBe(false);
    expect(report.notesWithoutFile).toEqual([expect.objectContaining({ title: "Bienvenue", reason: "failed", error: "disk full" })]);
    // The other file's record is its written size and time, from the write's own answer: no stat was needed.
    expect(h.fs.calls.stat).toBe(0);
    expect(h.state.files.get(`${R}/Modèles/Réunion.md`)?.s).toBe(11);
    h.fs.resetCalls();
    await h.pass();
    expect(h.fs.read(`${R}/Bienvenue.md`)).toBe("Bonjour");
    expect(h.fs.calls.readTextFile).toBe(0);

    h.store.updateNote(h.note("Bienvenue").id, { title: "Accueil" });
    h.fs.fail("removeIfUnchanged", `${R}/Bienvenue.md`, "busy", 1);
    const failed = await h.pass();
    expect(failed.removalsFailed).toEqual([{ path: `${R}/Bienvenue.md`, error: "busy", dir: false }]);
    expect(h.fs.has(`${R}/Bienvenue.md`)).toBe(true);
    await h.pass();
    // the old file is removed by the next pass, never taken for a new one
    expect(h.fs.has(`${R}/Bienvenue.md`)).toBe(false);
    expect(h.liveTitles()).toEqual(["Accueil", "Réunion"]);
    expect(h.note("Accueil").text).toBe("Bonjour");
  });
});

describe("attachments", () => {
  it("are written once under assets/, again only when deleted outside", async () => {
    const h = mirrorHarness();
    const store = h.store;
    store.attachments.push(
      { name: "a1b2c3d4-e5f.png", mime: "image/png", data: btoa("PNGDATA") },
      { name: "../evil.png", mime: "image/png", data: btoa("x") },
    );
    await h.pass();
    expect(h.fs.read(`${R}/assets/a1b2c3d4-e5f.png`)).toBe("PNGDATA");
    expect(h.fs.listFiles().some((p) => p.includes("evil"))).toBe(false);
    expect(h.folderPaths()).toEqual(["assets"]);
    store.attachments[0].data = btoa("CHANGED");
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
    expect(h.fs.calls.exists).toBe(1); // the marker; the attachment is in the listing of assets/
    h.fs.outside.remove(`${R}/assets/a1b2c3d4-e5f.png`);
    await h.pass();
    expect(h.fs.read(`${R}/assets/a1b2c3d4-e5f.png`)).toBe("CHANGED");
  });

  it("deleting the assets folder in the app keeps the attachment files, and the folder comes back", async () => {
    const h = mirrorHarness();
    h.store.attachments.push({ name: "a1b2c3d4-e5f.png", mime: "image/png", data: btoa("PNGDATA") });
    await h.pass();
    h.store.deleteFolderKeepContent(h.store.listFolders()[0].id);
    h.fs.resetCalls();
    await h.pass();
    await h.pass();
    expect(h.fs.read(`${R}/assets/a1b2c3d4-e5f.png`)).toBe("PNGDATA");
    expect(h.fs.written).toEqual([]);
    expect(h.folderPaths()).toEqual(["assets"]);
  });
});

describe("what passes keep between them", () => {
  it("a quiet pass hashes no note again; an edit afterwards costs one hash and reaches the file", async () => {
    const h = seeded();
    await h.pass();
    h.hashing.count = 0;
    h.fs.resetCalls();
    await h.pass();
    expect(h.hashing.count).toBe(0);
    expect(io(h.fs)).toEqual(quiet);

    h.store.setNoteContent(h.note("Bienvenue").id, "Bonjour, modifié");
    await h.pass();
    expect(h.hashing.count).toBe(1);
    expect(h.fs.read(`${R}/Bienvenue.md`)).toBe("Bonjour, modifié");
  });

  it.each<[string, (h: ReturnType<typeof seeded>) => void, string, string]>([
    ["text edited in place", (h) => getNoteText(h.note("Réunion").id)!.insert(0, "Avant\n"), `${R}/Modèles/Réunion.md`, "Avant\n# Réunion\n"],
    ["text replaced under its id", (h) => contentsMap.set(h.note("Réunion").id, new Y.Text("Neuf")), `${R}/Modèles/Réunion.md`, "Neuf"],
    ["note retitled", (h) => h.store.updateNote(h.note("Réunion").id, { title: "Point" }), `${R}/Modèles/Point.md`, "# Réunion\n"],
    [
      "folder renamed",
      (h) => foldersMap.get(h.store.listFolders().find((f) => f.name === "Modèles")!.id)!.set("name", "Gabarits"),
      `${R}/Gabarits/Réunion.md`,
      "# Réunion\n",
    ],
  ])("after a quiet pass, a change (%s) is seen by the next", async (_, change, path, text) => {
    const h = seeded();
    await h.pass();
    await h.pass();
    change(h);
    await h.pass();
    expect(h.fs.read(path)).toBe(text);
    // and the pass after it is quiet again, with what it learnt
    h.fs.resetCalls();
    h.hashing.count = 0;
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
    expect(h.hashing.count).toBe(0);
  });
});

describe("what used to fail on every pass", () => {
  it("a title too long for a file name gets a shortened file, the same on every pass, and its edits come back", async () => {
    const h = mirrorHarness();
    const title = "Compte rendu très détaillé de la réunion ".repeat(8).trim();
    const id = h.store.createNote({ title, content: "long" });
    const report = await h.pass();
    expect(report.notesWithoutFile).toEqual([]);
    const [path] = h.fs.listFiles().filter((p) => p.endsWith(".md"));
    expect(new TextEncoder().encode(path.slice(R.length + 1)).length).toBeLessThanOrEqual(255);
    h.fs.resetCalls();
    await h.pass();
    expect(io(h.fs)).toEqual(quiet);
    h.fs.outside.write(path, "modifié dehors");
    await h.pass();
    expect(h.store.getNoteContent(id)).toBe("modifié dehors");
    expect(h.store.listNotes()).toHaveLength(1);
  });

  it("one attachment whose data doesn't decode is skipped alone; the others are written", async () => {
    const h = mirrorHarness();
    h.store.attachments.push(
      { name: "a.png", mime: "image/png", data: btoa("A") },
      { name: "cassée.png", mime: "image/png", data: "pas du base64 !" },
      { name: "c.png", mime: "image/png", data: btoa("C") },
    );
    const report = await h.pass();
    expect(report.attachmentsSkipped).toEqual(["cassée.png"]);
    expect([h.fs.read(`${R}/assets/a.png`), h.fs.read(`${R}/assets/c.png`)]).toEqual(["A", "C"]);
    expect(h.fs.has(`${R}/assets/cassée.png`)).toBe(false);
  });

  it("a file saved outside between the walk and the write is kept, and read by the next pass", async () => {
    const kept: string[] = [];
    const h = mirrorHarness({}, { keepVersion: async (_id, text) => (kept.push(text), true) });
    const id = h.store.createNote({ title: "Plan", content: "v1" });
    await h.pass();
    h.store.setNoteContent(id, "v2 de l'application");
    h.fs.beforeCall = (op, path) => {
      if (op === "writeTextFiles" && path === `${R}/Plan.md`) h.fs.outside.write(path, "v2 d'ailleurs");
    };
    const report = await h.pass();
    h.fs.beforeCall = null;
    expect(report.changedMeanwhile).toBe(1);
    expect(h.fs.read(`${R}/Plan.md`)).toBe("v2 d'ailleurs");
    await h.pass();
    expect(h.store.getNoteContent(id)).toBe("v2 d'ailleurs");
    expect(kept).toEqual(["v2 de l'application"]);
  });

  it("a save of the same size in the same clock tick as the mirror's write is told apart by its text", async () => {
    const kept: string[] = [];
    const h = mirrorHarness({}, { keepVersion: async (_id, text) => (kept.push(text), true) });
    const id = h.store.createNote({ title: "Plan", content: "abc" });
    await h.pass();
    // the other program's save: same size, same time as the file the mirror wrote
    h.fs.outside.writeInSameTick(`${R}/Plan.md`, "xyz");
    h.store.setNoteContent(id, "abcd");
    const report = await h.pass();
    expect(report.changedMeanwhile).toBe(1);
    expect(h.fs.read(`${R}/Plan.md`)).toBe("xyz");
    await h.pass();
    expect(h.store.getNoteContent(id)).toBe("xyz");
    expect(kept).toEqual(["abcd"]);

    // and the same for a removal: its note retitled here, the file saved again within the tick
    await h.pass();
    h.store.updateNote(id, { title: "Plan 2" });
    h.fs.outside.writeInSameTick(`${R}/Plan.md`, "XYZ");
    await h.pass();
    expect(h.fs.read(`${R}/Plan.md`)).toBe("XYZ");
    await h.pass();
    expect(h.liveTitles()).toEqual(["Plan", "Plan 2"]);
    expect(h.note("Plan").text).toBe("XYZ");
  });
});

describe("a long note", () => {
  // Three slices and a bit of the hash's work: a text the page would otherwise hash in one task.
  const long = (mark: string) => `${mark}\n${"Une ligne accentuée : été, hiver.\n".repeat(100_000)}`;

  /** Timer tasks that ran from the first read of the note's text to the write of its file. */
  async function tasksWhileHashed(h: ReturnType<typeof mirrorHarness>, id: string): Promise<number> {
    let ticks = 0;
    let readAt: number | null = null;
    let writtenAt: number | null = null;
    const getNoteContent = h.store.getNoteContent;
    h.store.getNoteContent = (noteId) => {
      if (noteId === id && readAt === null) readAt = ticks;
      return getNoteContent(noteId);
    };
    const writeTextFiles = h.fs.writeTextFiles.bind(h.fs);
    h.fs.writeTextFiles = (files) => {
      if (writtenAt === null && files.some((f) => f.path === `${R}/Longue.md`)) writtenAt = ticks;
      return writeTextFiles(files);
    };
    let on = true;
    const tick = () => {
      ticks++;
      if (on) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    await h.pass({ hash: undefined });
    on = false;
    expect(writtenAt).not.toBeNull();
    return writtenAt! - readAt!;
  }

  it("is hashed over several tasks before it is written: the page gets its turn between slices", async () => {
    const h = mirrorHarness();
    const id = h.store.createNote({ title: "Longue", content: long("Début") });
    expect(await tasksWhileHashed(h, id)).toBeGreaterThanOrEqual(3);
    expect(h.fs.read(`${R}/Longue.md`)).toBe(long("Début"));
  });

  it("edited while its hash is taken: the written file and its record hold the newest text", async () => {
    const h = mirrorHarness();
    const id = h.store.createNote({ title: "Longue", content: long("Début") });
    let edits = 0;
    const pause = async () => {
      if (edits++ === 0) h.store.setNoteContent(id, long("Suite"));
      await new Promise((r) => setTimeout(r, 0));
    };
    await h.pass({ hash: undefined, slices: { pause } });
    await h.pass({ hash: undefined, slices: { pause } });
    expect(edits).toBeGreaterThan(1);
    const text = h.fs.read(`${R}/Longue.md`)!;
    expect(text).toBe(long("Suite"));
    expect(h.state.files.get(`${R}/Longue.md`)!.h).toBe(contentHash(text));
  });
});
