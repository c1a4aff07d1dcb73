// Measured in the page itself: the time from this module's start (the workspace's creation, which opens
// the database) to `whenSynced`, and the cost of the record reads views make while rendering.
import * as Y from "yjs";
import type { WorkspacePersistence } from "../src/store/persistence";
import { readStoredUpdates, storedSize } from "../src/store/storedUpdates";
import { makeRealisticWorkspace } from "./realisticWorkspace";
import { seededRandom } from "../src/testing/seededRandom";

const started = performance.now();
const store = await import("../src/store");
store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));
// The notes sidebar is mounted at once, as the app does, and shows its rows once the stored notes are in:
// the time from here to its first frame with rows is what opening the workspace costs before one can act.
const sidebarRows = (async () => {
  const [{ createElement }, { createRoot }, { Sidebar }] = await Promise.all([
    import("react"),
    import("react-dom/client"),
    import("../src/shell/sidebar/Sidebar"),
    import("../src/styles"),
  ]);
  const host = document.createElement("div");
  host.style.cssText = "height: 800px; display: flex";
  document.body.append(host);
  const noop = () => {};
  createRoot(host).render(createElement(Sidebar, { activeNoteId: null, onOpenNote: noop, query: "", onQueryChange: noop, onOpenPalette: noop }));
  while (!document.querySelector(".sidebar .tree-item")) await new Promise((r) => requestAnimationFrame(r));
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return performance.now() - started;
})();
const evaluated = performance.now();
await store.workspacePersistence.whenSynced;
const loadedMs = performance.now() - started;
// Opening the database, reading every stored update and applying them, until whenSynced.
const dbMs = performance.now() - evaluated;

const WORDS = "projet réunion idée note tâche client budget planning design retour lecture voyage".split(" ");

/** About 2 KB of Markdown in paragraphs: a heading, tags, prose and tasks. */
function noteParagraphs(i: number): string[] {
  const parts = [`# Note ${i}\n\n#${WORDS[i % WORDS.length]} #suivi/${WORDS[(i * 7) % WORDS.length]}\n\n`];
  let length = parts[0].length;
  while (length < 1900) {
    const p =
      Array.from({ length: 14 }, (_, k) => WORDS[(i + k * 3 + parts.length) % WORDS.length]).join(" ") +
      `.\n- [ ] ${WORDS[(i + parts.length) % WORDS.length]} [[Note ${(i * 31) % 997}]]\n`;
    parts.push(p);
    length += p.length;
  }
  return parts;
}

let random = seededRandom(1);

/** Resolves once every write queued so far (and a compaction it set off) has reached the database. */
async function flushed(): Promise<void> {
  // The persistence compacts 1 s after the last write once enough updates are stored.
  await new Promise((r) => setTimeout(r, 1300));
  const db = (store.workspacePersistence as WorkspacePersistence).db!;
  await new Promise<void>((ok, fail) => {
    const tx = db.transaction(["updates"], "readonly");
    tx.oncomplete = () => ok();
    tx.onerror = tx.onabort = () => fail(tx.error);
  });
}

/**
 * One working session, the way a user fills the workspace: new notes written paragraph by paragraph; a
 * few hundred earlier notes edited again, each edit its own update (an insertion in the middle, a
 * deletion, a rename, a move), which fragments their text across the sessions' clients.
 */
async function session(from: number, count: number, revisits: number): Promise<void> {
  random = seededRandom(from + 1);
  let folders = store.listFolders().map((f) => f.id);
  if (folders.length === 0) folders = Array.from({ length: 20 }, (_, k) => store.createFolder(`Dossier ${k}`));
  // Ten notes to a transaction keeps seeding short; the text items come out the same as with one
  // update per edit, since a client's consecutive insertions merge either way.
  for (let i = from; i < from + count; i += 10) {
    store.workspaceDoc.transact(() => {
      for (let j = i; j < Math.min(from + count, i + 10); j++) {
        const id = store.createNote({ title: `Note ${j}`, folderId: folders[j % folders.length] });
        const text = store.getNoteText(id)!;
        for (const part of noteParagraphs(j)) text.insert(text.length, part);
        store.touchNote(id);
      }
    });
  }
  const ids = store.listNotes().map((n) => n.id);
  for (let k = 0; k < revisits && ids.length > 0; k++) {
    const id = ids[Math.floor(random() * ids.length)];
    const text = store.getNoteText(id)!;
    const at = Math.floor(random() * text.length);
    text.insert(at, " ajout de la relecture");
    text.delete(Math.floor(random() * (text.length - 20)), 12);
    if (k % 5 === 0) store.updateNote(id, { title: `Note revue ${k}` });
    else if (k % 7 === 0) store.moveNotes([id], folders[k % folders.length]);
    else store.touchNote(id);
  }
  await flushed();
}

/**
 * A generated realistic workspace imported the way the Markdown folder's first import does it: folders by
 * path, then the notes a hundred to a transaction.
 */
async function realistic(n: number): Promise<void> {
  const notes = makeRealisticWorkspace(n);
  const folders = new Map<string, string>();
  const folderOf = (path: string[]): string | null => {
    let parent: string | null = null;
    for (let i = 0; i < path.length; i++) {
      const key = path.slice(0, i + 1).join("/");
      let id = folders.get(key);
      if (!id) folders.set(key, (id = store.createFolder(path[i], parent)));
      parent = id;
    }
    return parent;
  };
  for (let i = 0; i < notes.length; i += 100) {
    store.workspaceDoc.transact(() => {
      for (const note of notes.slice(i, i + 100)) {
        const id = store.createNote({ title: note.title, content: note.text, folderId: folderOf(note.folderPath) });
        if (note.archived) store.updateNote(id, { archived: true });
      }
    });
  }
  await flushed();
}

async function storedValues(): Promise<unknown[]> {
  const db = await new Promise<IDBDatabase>((ok, fail) => {
    const req = indexedDB.open(store.workspaceDbName);
    req.onsuccess = () => ok(req.result);
    req.onerror = () => fail(req.error);
  });
  try {
    return await new Promise((ok, fail) => {
      const req = db.transaction(["updates"], "readonly").objectStore("updates").getAll();
      req.onsuccess = () => ok(req.result as unknown[]);
      req.onerror = () => fail(req.error);
    });
  } finally {
    db.close();
  }
}

function median(run: () => unknown, times = 15): number {
  const samples: number[] = [];
  for (let k = 0; k < times; k++) {
    const t = performance.now();
    run();
    samples.push(performance.now() - t);
  }
  return samples.sort((a, b) => a - b)[Math.floor(times / 2)];
}

async function measure() {
  const notes = store.listNotes().length;
  const figures = {
    notes,
    loadedMs,
    sidebarRowsMs: await sidebarRows,
    dbMs,
    listNotesMs: median(() => store.listNotes()),
    titleSearchMs: median(() => store.listNotes().filter((n) => n.title.toLowerCase().includes("note 99"))),
    findByTitleMs: median(() => store.findNoteByTitle("absente")),
    listFoldersMs: median(() => store.listFolders()),
  };
  // The two halves of the load again, apart, once the page is loaded: reading the stored updates, and
  // applying them to a document of their own.
  let t = performance.now();
  const values = await storedValues();
  const updates = await readStoredUpdates(values);
  const readMs = performance.now() - t;
  t = performance.now();
  const doc = new Y.Doc();
  Y.transact(doc, () => updates.forEach((u) => Y.applyUpdate(doc, u)));
  const applyMs = performance.now() - t;
  doc.destroy();
  const sizes = values.map(storedSize);
  return { ...figures, readMs, applyMs, records: sizes.length, bytes: sizes.reduce((a, b) => a + b, 0), largest: Math.max(0, ...sizes) };
}

Object.assign(window, { bench: { session, realistic, measure }, ready: true });
export {};
