import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { keepInHistory, listSnapshots } from "../history/historyDb";
import { passNotices } from "./notices";
import { loadSyncedDirs } from "./records";
import { homeFolder } from "./testing/failures";
import { mirrorHarness } from "./testing/harness";

/**
 * What the other side did wrong, or what failed, must never cost a text: every replaced text has a copy,
 * every file edited outside reaches the note it was written for, a removal that fails is kept and told.
 */

const R = "TolvarNotes";

describe("a file's text replacing a note's keeps the note's text first", () => {
  it("an outside editor's stale save: the app's edit reached the file, then the editor saved its older copy", async () => {
    const h = mirrorHarness({}, { keepVersion: keepInHistory });
    const id = h.store.createNote({ title: "Plan", content: "v1\n" });
    await h.pass();
    const readByEditor = h.fs.read(`${R}/Plan.md`)!; // the other program opens the file now
    h.store.setNoteContent(id, "v1\najout de l'application\n");
    await h.pass();
    expect(h.fs.read(`${R}/Plan.md`)).toBe("v1\najout de l'application\n");
    h.fs.outside.write(`${R}/Plan.md`, `${readByEditor}ligne de l'éditeur\n`);
    const report = await h.pass();
    expect(h.store.getNoteContent(id)).toBe("v1\nligne de l'éditeur\n"); // the file wins, as always
    expect(report.appVersionsInHistory).toBe(1);
    expect((await listSnapshots(id)).map((s) => s.content)).toContain("v1\najout de l'application\n");
  });

  it("an empty note taking its file's text has nothing to keep", async () => {
    const h = mirrorHarness();
    const id = h.store.createNote({ title: "Vide", content: "" });
    await h.pass();
    h.fs.outside.write(`${R}/Vide.md`, "rempli dehors");
    await h.pass();
    expect(h.store.getNoteContent(id)).toBe("rempli dehors");
    expect(h.versions).toEqual([]);
  });
});

describe("an outside edit belongs to the note whose file it was", () => {
  it("a note retitled onto another note's name, whose file was just edited outside", async () => {
    const h = mirrorHarness();
    const older = h.store.createNote({ title: "Ancienne", content: "texte de l'ancienne" });
    const owner = h.store.createNote({ title: "Cible", content: "texte de la cible" });
    h.store.updateNote(older, { createdAt: 1000 });
    h.store.updateNote(owner, { createdAt: 2000 });
    await h.pass();
    h.fs.outside.write(`${R}/Cible.md`, "texte de la cible, modifié dehors");
    h.store.updateNote(older, { title: "Cible" });
    const report = await h.pass();
    expect(h.store.getNoteContent(owner)).toBe("texte de la cible, modifié dehors");
    expect(h.store.getNoteContent(older)).toBe("texte de l'ancienne");
    expect(h.fs.read(`${R}/Cible.md`)).toBe("texte de la cible, modifié dehors");
    expect(h.fs.read(`${R}/Ancienne.md`)).toBe("texte de l'ancienne"); // its text's only file: kept
    expect(report.notesWithoutFile).toEqual([expect.objectContaining({ id: older, reason: "shared" })]);
    expect(h.versions).toEqual([{ noteId: owner, text: "texte de la cible" }]);

    // Settled: the file stays the owner's, the retitled note keeps its own text.
    h.store.setNoteContent(older, "texte de l'ancienne, suite");
    await h.pass();
    await h.pass();
    expect(h.fs.read(`${R}/Cible.md`)).toBe("texte de la cible, modifié dehors");
    expect(h.store.getNoteContent(older)).toBe("texte de l'ancienne, suite");
    expect(h.fs.read(`${R}/Ancienne.md`)).toBe("texte de l'ancienne, suite");
  });

  it("a note that took the name of a note moved away: the old note's outside edit becomes a note of its own", async () => {
    const h = mirrorHarness();
    const moved = h.store.createNote({ title: "Cible", content: "première" });
    const taker = h.store.createNote({ title: "Autre", content: "seconde" });
    await h.pass();
    h.fs.outside.write(`${R}/Cible.md`, "première, modifiée dehors");
    h.store.updateNote(moved, { title: "Déplacée" });
    h.store.updateNote(taker, { title: "Cible" });
    await h.pass();
    await h.pass();
    expect(h.store.getNoteContent(taker)).toBe("seconde");
    expect(h.store.getNoteContent(moved)).toBe("première");
    const texts = h.store.listNotes().map((n) => h.store.getNoteContent(n.id));
    expect(texts).toContain("première, modifiée dehors");
  });
});

describe("a removal that fails is kept, told, and tried again", () => {
  it.each([
    {
      // (retitled inside it, the new file could not be written either: the old one is kept, see ownFileKept.test.ts)
      name: "a note moved out of a read-only folder",
      setUp: (h: ReturnType<typeof mirrorHarness>) => h.store.createNote({ title: "Plan", content: "p", folderId: h.store.createFolder("Projets") }),
      change: (h: ReturnType<typeof mirrorHarness>, id: string) => h.store.updateNote(id, { folderId: null }),
      locked: `${R}/Projets`,
      stale: `${R}/Projets/Plan.md`,
      after: [`${R}/Plan.md`],
      folders: ["Projets"],
      titles: ["Plan"],
      notice: /^L'ancien fichier « Projets\/Plan\.md » de Documents\/TolvarNotes n'a pas pu être supprimé : permission refusée\./,
    },
    {
      name: "a folder retitled in the app, its directory inside a read-only one",
      setUp: (h: ReturnType<typeof mirrorHarness>) => {
        const sub = h.store.createFolder("Sous", h.store.createFolder("Projets"));
        return h.store.createNote({ title: "Plan", content: "p", folderId: sub });
      },
      change: (h: ReturnType<typeof mirrorHarness>) => {
        const sub = h.store.listFolders().find((f) => f.name === "Sous")!;
        h.store.deleteFolderKeepContent(sub.id);
      },
      locked: `${R}/Projets`,
      stale: `${R}/Projets/Sous`,
      after: [`${R}/Projets/Plan.md`],
      folders: ["Projets"],
      titles: ["Plan"],
      notice: /^L'ancien dossier « Projets\/Sous » de Documents\/TolvarNotes n'a pas pu être supprimé : permission refusée\./,
    },
  ])("$name: no duplicate, a notice, removed once writable", async ({ setUp, change, locked, stale, after, folders, titles, notice }) => {
    const h = mirrorHarness();
    const id = setUp(h);
    await h.pass();
    const unlock = h.fs.readOnly(locked);
    change(h, id);
    const report = await h.pass();
    expect(report.removalsFailed.map((f) => f.path)).toContain(stale);
    const texts = passNotices(report).map((n) => n.text);
    expect(texts.filter((t) => notice.test(t))).toHaveLength(1);
    expect(texts.join("\n")).not.toContain(homeFolder);
    for (let i = 0; i < 2; i++) await h.pass(); // the stale file stays; it never becomes a note
    expect(h.fs.has(stale)).toBe(true);
    expect(h.liveTitles()).toEqual(titles);
    expect(h.folderPaths()).toEqual(folders);
    unlock();
    const settled = await h.pass();
    await h.pass();
    expect(passNotices(settled)).toEqual([]);
    expect(h.fs.has(stale)).toBe(false);
    for (const path of after) expect(h.fs.read(path)).toBe("p");
    expect(h.liveTitles()).toEqual(titles);
    expect(h.folderPaths()).toEqual(folders);
  });
});

describe("the host's crash leftovers are swept before the first pass", () => {
  it("a half-written temp file goes, a set-aside removal comes back and is read like an outside edit", async () => {
    const h = mirrorHarness();
    const notes = h.store.createNote({ title: "Notes", content: "avant" });
    h.store.createNote({ title: "Autre", content: "autre" });
    await h.pass();
    // The program stopped inside a write of Plan.md and inside a removal of Notes.md whose file had just been
    // edited outside (the host sets the file aside, sees the change, and would have put it back), and of an
    // older file whose name is taken again.
    h.fs.outside.write(`${R}/.Plan.md.tolvar-tmp-0123abcd`, "à moitié");
    h.fs.outside.remove(`${R}/Notes.md`);
    h.fs.outside.write(`${R}/.Notes.md.tolvar-rm-89abcdef`, "avant, modifié dehors");
    h.fs.outside.write(`${R}/.Autre.md.tolvar-rm-00ff00ff`, "une autre version");
    const report = await h.pass({ sweep: true });
    expect(report.leftovers).toEqual({
      removed: [`${R}/.Plan.md.tolvar-tmp-0123abcd`],
      restored: [`${R}/Notes.md`],
      kept: [`${R}/Autre (2).md`],
    });
    expect(h.fs.listFiles().filter((p) => p.split("/").pop()!.startsWith("."))).toEqual([`${R}/.tolvar-mirror`]);
    expect(h.store.getNote(notes)?.archived).toBe(false);
    expect(h.store.getNoteContent(notes)).toBe("avant, modifié dehors");
    expect(h.note("Autre (2)").text).toBe("une autre version");
    expect(h.versions.map((v) => v.text)).toEqual(["avant"]);
  });

  it("a host that cannot sweep: the pass goes on and says why", async () => {
    const h = mirrorHarness();
    h.store.createNote({ title: "Notes", content: "n" });
    h.fs.fail("sweepLeftovers", `${R}`, "unknown command: sweep_leftovers");
    const report = await h.pass({ sweep: true });
    expect(report.leftovers).toEqual({ failed: "unknown command: sweep_leftovers" });
    expect(h.fs.read(`${R}/Notes.md`)).toBe("n");
  });
});

describe("attachments and folders", () => {
  it("an attachment file another program put there between the listing and the write is never replaced", async () => {
    const h = mirrorHarness();
    h.store.attachments.push({ name: "photo.png", mime: "image/png", data: btoa("NOTRE") });
    h.fs.beforeCall = (op, path) => {
      if (op.startsWith("writeFile") && path === `${R}/assets/photo.png`) h.fs.outside.write(path, "LA LEUR");
    };
    const report = await h.pass();
    h.fs.beforeCall = null;
    expect(h.fs.read(`${R}/assets/photo.png`)).toBe("LA LEUR");
    expect(report.attachmentsWritten).toBe(0);
  });

  it.each([
    {
      name: "an attachment that cannot be written",
      setUp: (h: ReturnType<typeof mirrorHarness>) => {
        h.fs.outside.mkdir(`${R}/assets`);
        h.fs.readOnly(`${R}/assets`);
        h.store.attachments.push({ name: "photo.png", mime: "image/png", data: btoa("P") });
      },
      text: "La pièce jointe « assets/photo.png » n'a pas pu être écrite dans Documents/TolvarNotes : permission refusée.",
    },
    {
      name: "a folder whose directory cannot be made",
      setUp: (h: ReturnType<typeof mirrorHarness>) => {
        h.fs.outside.mkdir(`${R}/Projets`);
        h.fs.readOnly(`${R}/Projets`);
        h.store.createFolder("Client", h.store.createFolder("Projets"));
      },
      text: "Le dossier « Projets/Client » n'a pas pu être créé dans Documents/TolvarNotes : permission refusée.",
    },
    {
      name: "a note that cannot be written",
      setUp: (h: ReturnType<typeof mirrorHarness>) => {
        h.fs.outside.mkdir(`${R}/Projets`);
        h.fs.readOnly(`${R}/Projets`);
        h.store.createNote({ title: "Plan", content: "p", folderId: h.store.createFolder("Projets") });
      },
      text: "La note « Plan » n'a pas pu être écrite dans Documents/TolvarNotes (« Projets/Plan.md ») : permission refusée.",
    },
  ])("$name is told once, with its path below the mirror folder", async ({ setUp, text }) => {
    const h = mirrorHarness();
    await h.pass();
    setUp(h);
    const report = await h.pass();
    expect(passNotices(report).map((n) => n.text)).toEqual([text]);
  });
});

describe("a second look at the moment of acting", () => {
  it("a note whose file an editor saved by removing and writing it anew keeps its identity", async () => {
    const h = mirrorHarness();
    const id = h.store.createNote({ title: "Plan", content: "v1" });
    await h.pass();
    h.fs.outside.remove(`${R}/Plan.md`); // the walk finds no file...
    h.fs.beforeCall = (op, path) => {
      if (op === "exists" && path === `${R}/Plan.md`) h.fs.outside.write(path, "v2 de l'éditeur"); // ...then it is back
    };
    const report = await h.pass();
    h.fs.beforeCall = null;
    expect(report.notesArchived).toBe(0);
    await h.pass();
    expect(h.store.getNote(id)?.archived).toBe(false);
    expect(h.store.getNoteContent(id)).toBe("v2 de l'éditeur");
    expect(h.liveTitles()).toEqual(["Plan"]);
  });

  it("a directory put back before its folder is deleted keeps the folder", async () => {
    const h = mirrorHarness();
    h.store.createFolder("Projets");
    await h.pass();
    h.fs.outside.remove(`${R}/Projets`);
    h.fs.beforeCall = (op, path) => {
      if (op === "exists" && path === `${R}/Projets`) h.fs.outside.mkdir(path);
    };
    const report = await h.pass();
    h.fs.beforeCall = null;
    expect(report.foldersDeleted).toBe(0);
    expect(h.folderPaths()).toEqual(["Projets"]);
  });

  it("a file touched while its removed folder's directory is taken away keeps its record: no note comes back", async () => {
    const h = mirrorHarness();
    const models = h.store.createFolder("Modèles");
    h.store.createNote({ title: "Réunion", content: "r", folderId: models });
    await h.pass();
    h.store.deleteFolderKeepContent(models); // the note moves up to the root
    h.fs.beforeCall = (op, path) => {
      if (op === "removeIfUnchanged" && path === `${R}/Modèles/Réunion.md`) h.fs.outside.write(path, "r"); // same text, new time
    };
    await h.pass();
    h.fs.beforeCall = null;
    expect(h.state.files.has(`${R}/Modèles/Réunion.md`)).toBe(true);
    await h.pass();
    await h.pass();
    expect(h.liveTitles()).toEqual(["Réunion"]);
    expect(h.fs.listFiles().filter((p) => p.endsWith(".md"))).toEqual([`${R}/Réunion.md`]);
    expect(h.folderPaths()).toEqual([]);
    expect(loadSyncedDirs(h.storage).size).toBe(0);
  });
});
