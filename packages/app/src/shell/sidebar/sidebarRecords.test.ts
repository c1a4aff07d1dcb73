import { beforeEach, expect, test } from "vitest";
import * as Y from "yjs";
import {
  contentsMap, createFolder, createNote, deleteFolderKeepContent, deleteNote, foldersMap, getNote, listFolders, listNotes,
  listNoteSnapshots, notesMap, updateNote, workspaceDoc,
} from "../../store";
import type { RecordsPreview } from "../../store";
import { SidebarRecords } from "./sidebarRecords";
import { sidebarModel, type SidebarModel } from "./tree";
import { seededRandom } from "../../testing/seededRandom";

beforeEach(() => {
  workspaceDoc.transact(() => {
    notesMap.clear();
    foldersMap.clear();
    contentsMap.clear();
  });
});

/** What the sidebar shows of a model, by ids. */
function shown(m: SidebarModel) {
  const ids = (ns: { id: string }[]) => ns.map((n) => n.id);
  return {
    pinned: ids(m.pinned),
    favorites: ids(m.favorites),
    archived: ids(m.archived),
    liveCount: m.liveCount,
    folders: [...m.childFolders].map(([k, fs]) => [k, ids(fs)]).sort(),
    notes: [...m.folderNotes].map(([k, ns]) => [k, ns.map((n) => `${n.id}:${n.title}`)]).sort(),
  };
}

test("after random record changes the kept model shows what a fresh one does; a retitle reads no other note", () => {
  const rand = seededRandom(11);
  const pick = <T,>(xs: T[]) => xs[Math.floor(rand() * xs.length)];
  const titles = ["Budget", "alpha", "Été", "zèbre", "Plan", "même", "Note"];
  const folders = [createFolder("A"), createFolder("B")];
  const ids = Array.from({ length: 30 }, (_, i) => createNote({ title: `${pick(titles)} ${i}`, folderId: i % 3 === 0 ? pick(folders) : null }));
  const records = new SidebarRecords();
  const stop = records.attach();
  let patched = 0;
  for (let step = 0; step < 300; step++) {
    const before = records.current();
    const id = pick(ids);
    const r = rand();
    let retitle = false;
    if (r < 0.5) {
      updateNote(id, { title: `${pick(titles)} ${Math.floor(rand() * 40)}` });
      retitle = true;
    } else if (r < 0.6) updateNote(id, { title: pick(titles) }); // equal titles
    else if (r < 0.7) updateNote(id, { folderId: rand() < 0.3 ? null : pick(folders) });
    else if (r < 0.75) updateNote(id, { pinned: rand() < 0.5 });
    else if (r < 0.8) updateNote(id, { favorite: rand() < 0.5 });
    else if (r < 0.85) updateNote(id, { archived: rand() < 0.3 });
    else if (r < 0.9) ids.push(createNote({ title: pick(titles), folderId: pick([...folders, null]) }));
    else if (r < 0.93 && ids.length > 5) {
      deleteNote(id);
      ids.splice(ids.indexOf(id), 1);
    } else if (r < 0.95) folders.push(createFolder(`F${step}`, pick(folders)));
    else if (r < 0.96) {
      // An import's slice: a folder and notes in it and beside it, in one transaction.
      workspaceDoc.transact(() => {
        const folder = createFolder(`Import ${step}`, rand() < 0.5 ? null : pick(folders));
        folders.push(folder);
        for (let i = 0; i < 5 + Math.floor(rand() * 20); i++) {
          ids.push(createNote({ title: `${pick(titles)} i${step}.${i}`, folderId: rand() < 0.8 ? folder : pick([...folders, null]) }));
        }
      });
    } else if (r < 0.97) {
      // From another device, in two updates: a note in a folder not here yet (shown at the root), then the folder.
      const folder = `sync${step}`;
      ids.push(createNote({ title: pick(titles), folderId: folder }));
      records.current();
      workspaceDoc.transact(() => foldersMap.set(folder, new Y.Map<unknown>([["id", folder], ["name", `S${step}`], ["parentId", null]])));
      folders.push(folder);
    } else if (r < 0.98 && folders.length > 2) {
      const folder = pick(folders);
      // In the app (its notes go to the parent), or from another device, the record alone (they stay behind).
      if (rand() < 0.5) deleteFolderKeepContent(folder);
      else foldersMap.delete(folder);
      folders.splice(folders.indexOf(folder), 1);
    } else workspaceDoc.transact(() => ids.slice(0, 3).forEach((n) => updateNote(n, { title: `lot ${pick(titles)}` })));
    const after = records.current();
    expect(shown(after)).toEqual(shown(sidebarModel(listNotes(), listFolders())));
    if (retitle && after.childFolders === before.childFolders) patched++;
  }
  stop();
  expect(patched).toBeGreaterThan(50);
});

test("an import's slice reads its own notes and the folders, not every note of the workspace", () => {
  const folder = createFolder("Dossier");
  workspaceDoc.transact(() => {
    for (let i = 0; i < 4000; i++) createNote({ title: `Note ${i}`, folderId: i % 2 === 0 ? folder : null });
  });
  let notesRead = 0;
  const records = new SidebarRecords({
    getNote: (id) => (notesRead++, getNote(id)),
    listNoteSnapshots: () => {
      const all = listNoteSnapshots();
      notesRead += all.length;
      return all;
    },
    listFolders,
  });
  const stop = records.attach();
  records.current();
  expect(notesRead).toBe(4000);
  for (let slice = 0; slice < 10; slice++) {
    notesRead = 0;
    workspaceDoc.transact(() => {
      const made = createFolder(`Import ${slice}`, folder);
      for (let i = 0; i < 100; i++) createNote({ title: `Importée ${slice}.${i}`, folderId: made });
    });
    const model = records.current();
    expect(notesRead).toBe(100);
    expect(shown(model)).toEqual(shown(sidebarModel(listNotes(), listFolders())));
  }
  stop();
});

test("while the workspace loads, the preview is shown with what the document holds; once loaded, the document alone", () => {
  const made = createNote({ title: "Écrite pendant le chargement" });
  let preview: RecordsPreview | null = {
    notes: [
      { id: "p1", title: "Budget", folderId: "pf", pinned: true, favorite: false, archived: false, createdAt: 0, updatedAt: 0 },
      { id: "p2", title: "Ancienne", folderId: null, pinned: false, favorite: false, archived: true, createdAt: 0, updatedAt: 0 },
    ],
    folders: [{ id: "pf", name: "Projets", parentId: null }],
  };
  const records = new SidebarRecords(undefined, () => preview);
  const stop = records.attach();
  const during = records.current();
  expect(records.previewShown).toBe(true);
  expect(shown(during)).toMatchObject({
    pinned: ["p1"],
    archived: ["p2"],
    liveCount: 2,
    folders: [[null, ["pf"]]],
    notes: [[null, [`${made}:Écrite pendant le chargement`]], ["pf", ["p1:Budget"]]],
  });

  preview = null; // loaded: the stored notes are in the document
  const stored = createNote({ title: "Budget" });
  const after = records.current();
  expect(records.previewShown).toBe(false);
  expect(shown(after)).toEqual(shown(sidebarModel(listNotes(), listFolders())));
  expect(shown(after).notes).toEqual([[null, [`${stored}:Budget`, `${made}:Écrite pendant le chargement`]]]);
  stop();
});
