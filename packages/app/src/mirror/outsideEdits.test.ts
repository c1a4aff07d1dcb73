import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { deleteNote } from "../store";
import type { FsOp } from "./testing/memoryFs";
import { mirrorNotePath, pathKey } from "./naming";
import { mirrorHarness } from "./testing/harness";
import { seededRandom } from "../testing/seededRandom";

/**
 * Another program saves, creates, renames and deletes files while passes run, at every file-system call of
 * a pass, and the application edits notes at the same moments. Every text either side wrote last must still
 * be somewhere the user can find it: a note (archived ones included), a kept version, or a file.
 */

const R = "TolvarNotes";

type Injection = "save" | "rename" | "remove" | "app-edit" | "app-delete" | "create-beside";
const injections: Injection[] = ["save", "rename", "remove", "app-edit", "app-delete", "create-beside"];

function scenario(seed: number) {
  const kept: string[] = [];
  const h = mirrorHarness({}, { keepVersion: async (_id, text) => (kept.push(text), true) });
  const rand = seededRandom(seed);
  const pick = <T,>(xs: T[]): T => xs[Math.floor(rand() * xs.length)];
  let seq = 0;
  /** every text written, and those whose loss is the user's own doing (a file they deleted) */
  const written: string[] = [];
  const deletedByUser = new Set<string>();
  const mark = (who: string) => {
    const t = `«${who}${seed}-${++seq}»`;
    written.push(t);
    return t;
  };
  const marksIn = (text: string) => text.match(/«[^»]*»/g) ?? [];

  const folders = [null, h.store.createFolder("Projets"), h.store.createFolder("Archives")];
  for (let i = 0; i < 5; i++) h.store.createNote({ title: `Note ${i}`, content: `# Note ${i}\n${mark("app")}\n`, folderId: pick(folders) });

  const liveNotes = () => h.store.listNotes().filter((n) => !n.archived);
  const noteFiles = () => h.fs.listFiles().filter((p) => p.endsWith(".md"));
  const noteAt = (path: string) =>
    liveNotes().find((n) => pathKey(mirrorNotePath(n, h.store.folderBreadcrumb), false) === pathKey(path, false));

  const outside = {
    save(path: string) {
      h.fs.outside.write(path, `${h.fs.read(path) ?? ""}${mark("disk")}\n`);
    },
    rename(path: string) {
      if (!h.fs.read(path)) return;
      h.fs.outside.rename(path, path.replace(/\.md$/, ` renommé ${++seq}.md`));
    },
    remove(path: string) {
      const text = h.fs.read(path);
      if (text === null) return;
      for (const m of marksIn(text)) deletedByUser.add(m);
      h.fs.outside.remove(path);
    },
    create(dir: string) {
      h.fs.outside.write(`${dir}/Dehors ${++seq}.md`, `${mark("disk")}\n`);
    },
  };
  const app = {
    edit(id: string) {
      h.store.setNoteContent(id, `${h.store.getNoteContent(id)}${mark("app")}\n`);
    },
    /** what the note holds as the user deletes it goes with it */
    remove(id: string) {
      for (const m of marksIn(h.store.getNoteContent(id))) deletedByUser.add(m);
      deleteNote(id);
    },
  };

  /** A few changes on both sides between passes, as a user and another editor would make them. */
  const churn = () => {
    for (let i = 0; i < 4; i++) {
      const notes = liveNotes();
      const files = noteFiles();
      switch (Math.floor(rand() * 9)) {
        case 0:
          if (notes.length) app.edit(pick(notes).id);
          break;
        case 1:
          if (notes.length) h.store.updateNote(pick(notes).id, { title: `Titre ${++seq}` });
          break;
        case 2:
          if (notes.length) h.store.updateNote(pick(notes).id, { folderId: pick(folders) });
          break;
        case 3:
          if (notes.length) h.store.updateNote(pick(notes).id, { archived: true });
          break;
        case 4:
          if (files.length) outside.save(pick(files));
          break;
        case 5:
          if (files.length) outside.rename(pick(files));
          break;
        case 6:
          if (files.length) outside.remove(pick(files));
          break;
        case 7:
          if (notes.length > 2) app.remove(pick(notes).id);
          break;
        default:
          outside.create(pick([R, `${R}/Projets`]));
      }
    }
  };

  const inject = (kind: Injection, op: FsOp, path: string) => {
    const isNote = path.endsWith(".md");
    const isFile = isNote || h.fs.read(path) !== null;
    const dir = isFile ? path.slice(0, path.lastIndexOf("/")) : path;
    if (kind === "create-beside" || !isNote) {
      if (h.fs.has(dir) || op === "mkdir") outside.create(h.fs.has(dir) ? dir : R);
      return;
    }
    if (kind === "save") outside.save(path);
    else if (kind === "rename") outside.rename(path);
    else if (kind === "remove") outside.remove(path);
    else {
      const note = noteAt(path);
      if (note && kind === "app-edit") app.edit(note.id);
      else if (note) app.remove(note.id);
    }
  };

  const lost = () => {
    const places = [
      ...h.store.listNotes().map((n) => h.store.getNoteContent(n.id)),
      ...kept,
      ...h.fs.listFiles().map((p) => h.fs.read(p) ?? ""),
    ].join("\n");
    return written.filter((t) => !deletedByUser.has(t) && !places.includes(t));
  };

  return { h, churn, inject, lost, app, liveNotes };
}

/** Passes until nothing changes, with an edit of every note in the app between them (a later edit overwrites blind). */
async function settle(s: ReturnType<typeof scenario>) {
  await s.h.pass();
  for (const n of s.liveNotes()) s.app.edit(n.id);
  await s.h.pass();
  await s.h.pass();
}

describe("outside edits during a pass", () => {
  const seeds = [1, 2, 3, 4, 5, 6];

  it.each(seeds)("seed %i: no text is lost, whatever happens at whichever call of the pass", async (seed) => {
    // How many calls the pass under test makes, measured on an undisturbed run of the same scenario.
    const dry = scenario(seed);
    await dry.h.pass();
    await dry.h.pass();
    dry.churn();
    let calls = 0;
    dry.h.fs.beforeCall = () => void calls++;
    await dry.h.pass();
    expect(calls).toBeGreaterThan(3);

    const failures: string[] = [];
    for (let at = 0; at <= calls; at++) {
      for (const kind of injections) {
        const s = scenario(seed);
        await s.h.pass();
        await s.h.pass();
        s.churn();
        let n = 0;
        s.h.fs.beforeCall = (op, path) => {
          if (n++ === at) s.inject(kind, op, path);
        };
        await s.h.pass();
        s.h.fs.beforeCall = null;
        await settle(s);
        const lost = s.lost();
        if (lost.length > 0) failures.push(`${kind} before call ${at}: lost ${lost.join(", ")}`);
      }
    }
    expect(failures).toEqual([]);
  });

  it.each(seeds)("seed %i: many passes with changes on both sides between and during them lose nothing", async (seed) => {
    const s = scenario(seed);
    const rand = seededRandom(seed * 7919);
    await s.h.pass();
    for (let round = 0; round < 12; round++) {
      s.churn();
      s.h.fs.beforeCall = (op, path) => {
        if (rand() < 0.15) s.inject(injections[Math.floor(rand() * injections.length)], op, path);
      };
      await s.h.pass();
      s.h.fs.beforeCall = null;
    }
    await settle(s);
    expect(s.lost()).toEqual([]);
  });
});
