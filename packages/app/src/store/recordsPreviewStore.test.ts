// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, expect, test, vi } from "vitest";
import { encodeRecordsPreview, recordsPreviewKey } from "./recordsPreview";
import { openingAfter } from "../testing/gatedIndexedDB";
import { freshWorkspace } from "../testing/replicas";
import * as store from "./index";

const realIndexedDB = indexedDB;

type Store = typeof store;

/** A page load: a new workspace over whatever the database and local storage hold. */
async function loadPage(): Promise<Store> {
  freshWorkspace({ database: store.workspaceDbName });
  return store;
}

afterEach(async () => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
  await new Promise<void>((ok) => {
    const req = realIndexedDB.deleteDatabase("tolvar-notes-workspace");
    req.onsuccess = req.onerror = () => ok();
  });
});

const storedTitles = () => {
  const text = localStorage.getItem(recordsPreviewKey);
  return text ? (JSON.parse(text) as { notes: [string, string][] }).notes.map(([, title]) => title).sort() : null;
};

const note = (id: string, title: string) => ({ id, title, folderId: null, pinned: false, favorite: false, archived: false, createdAt: 0, updatedAt: 0 });

test("once the workspace has loaded, the preview is written and follows its records", async () => {
  const page = await loadPage();
  const stop = page.keepRecordsPreview();
  await page.workspacePersistence.whenSynced;
  expect(page.loadingPreview()).toBeNull(); // loaded: the document itself is shown
  const folder = page.createFolder("Projets");
  page.createNote({ title: "Plan", folderId: folder });
  await vi.waitFor(() => expect(storedTitles()).toEqual(["Plan"]));
  page.createNote({ title: "Budget" });
  await vi.waitFor(() => expect(storedTitles()).toEqual(["Budget", "Plan"]));
  stop();
  await page.workspacePersistence.destroy();
});

test("while the stored workspace loads, the last preview is shown and none is written, whatever is edited", async () => {
  const last = encodeRecordsPreview([note("a", "Plan"), note("b", "Budget")], [{ id: "f", name: "Projets", parentId: null }]);
  localStorage.setItem(recordsPreviewKey, last);
  // A database that never finishes opening: the page stays loading.
  vi.stubGlobal("indexedDB", { open: () => ({}), databases: () => Promise.resolve([{ name: "tolvar-notes-workspace" }]) });
  const page = await loadPage();
  const stop = page.keepRecordsPreview();
  expect(page.workspacePersistence.synced).toBe(false);
  expect(page.loadingPreview()?.notes.map((n) => n.title)).toEqual(["Plan", "Budget"]);
  expect(page.loadingPreview()?.folders.map((f) => f.name)).toEqual(["Projets"]);
  page.createNote({ title: "Écrite pendant le chargement" });
  page.writeRecordsPreview();
  expect(localStorage.getItem(recordsPreviewKey)).toBe(last);
  stop();
});

test("a workspace that failed to load writes no preview", async () => {
  localStorage.setItem(recordsPreviewKey, encodeRecordsPreview([note("a", "Plan")], []));
  vi.stubGlobal("indexedDB", undefined);
  const page = await loadPage();
  const stop = page.keepRecordsPreview();
  await page.workspacePersistence.whenSynced;
  expect(page.workspacePersistence.state).toBe("failed");
  page.createNote({ title: "Autre" });
  page.writeRecordsPreview();
  expect(storedTitles()).toEqual(["Plan"]);
  stop();
});

test("a preview the storage refuses is removed rather than left stale", async () => {
  const page = await loadPage();
  localStorage.setItem(recordsPreviewKey, "stale");
  const stop = page.keepRecordsPreview();
  await page.workspacePersistence.whenSynced;
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new DOMException("full", "QuotaExceededError");
  });
  page.writeRecordsPreview();
  expect(localStorage.getItem(recordsPreviewKey)).toBeNull();
  stop();
  await page.workspacePersistence.destroy();
});

const settleFor = (ms: number) => new Promise((r) => setTimeout(r, ms));

test("held, the stored updates are applied only once released; an edit made meanwhile is stored with them", async () => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  const stored = first.createNote({ title: "Stockée", content: "ancienne" });
  await first.workspacePersistence.flush();
  await first.workspacePersistence.destroy();

  let opened!: () => void;
  vi.stubGlobal("indexedDB", openingAfter(realIndexedDB, new Promise<void>((r) => (opened = r))));
  const second = await loadPage();
  let release!: () => void;
  second.workspacePersistence.holdApply(new Promise<void>((r) => (release = r)));
  opened();
  await settleFor(300); // time enough to open and read a one-note database
  expect(second.workspacePersistence.synced).toBe(false);
  expect(second.listNotes()).toEqual([]);
  const early = second.createNote({ title: "Pendant l'attente", content: "tôt" });
  release();
  await second.workspacePersistence.whenSynced;
  expect(second.listNotes().map((n) => n.id).sort()).toEqual([stored, early].sort());
  await second.workspacePersistence.flush();
  await second.workspacePersistence.destroy();

  const third = await loadPage();
  await third.workspacePersistence.whenSynced;
  expect(third.listNotes().map((n) => n.id).sort()).toEqual([stored, early].sort());
  expect(third.getNoteContent(early)).toBe("tôt");
  expect(third.getNoteContent(stored)).toBe("ancienne");
  await third.workspacePersistence.destroy();
});

test("only changes to what the preview holds call for a new copy: not a note's time", async () => {
  const page = await loadPage();
  await page.workspacePersistence.whenSynced;
  const id = page.createNote({ title: "Plan" });
  const { changesPreview } = await import("./recordsPreviewStore");
  const seen: boolean[] = [];
  const watch = (events: Parameters<typeof changesPreview>[0]) => seen.push(changesPreview(events));
  page.notesMap.observeDeep(watch);
  page.touchNote(id); // a keystroke in the text stamps the note's time
  page.updateNote(id, { title: "Plan B" });
  page.updateNote(id, { pinned: true });
  page.updateNote(id, { icon: "🌱" });
  page.createNote({ title: "Autre" });
  page.deleteNote(id);
  page.notesMap.unobserveDeep(watch);
  expect(seen).toEqual([false, true, true, true, true, true]);
  await page.workspacePersistence.destroy();
});

/** Local storage with a quota, counted as the engines do: the characters of every key and value. */
class QuotaStorage implements Storage {
  private items = new Map<string, string>();
  constructor(private readonly quota: number) {}
  get length() {
    return this.items.size;
  }
  private used(): number {
    let n = 0;
    for (const [k, v] of this.items) n += k.length + v.length;
    return n;
  }
  key(i: number) {
    return [...this.items.keys()][i] ?? null;
  }
  getItem(k: string) {
    return this.items.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    const old = this.items.get(k);
    if (this.used() - (old === undefined ? 0 : k.length + old.length) + k.length + v.length > this.quota) {
      throw new DOMException("quota", "QuotaExceededError");
    }
    this.items.set(k, String(v));
  }
  removeItem(k: string) {
    this.items.delete(k);
  }
  /** Fills the storage under `k`, leaving `room` characters. */
  leaveRoom(k: string, room: number) {
    this.items.delete(k);
    this.items.set(k, "x".repeat(Math.max(0, this.quota - room - this.used() - k.length)));
  }
  clear() {
    this.items.clear();
  }
}

/** A loaded page holding `count` notes at the root and a folder of a hundred more; stored, then closed. */
async function pageWithNotes(count: number) {
  const page = await loadPage();
  const stop = page.keepRecordsPreview();
  await page.workspacePersistence.whenSynced;
  page.workspaceDoc.transact(() => {
    const folder = page.createFolder("Archives du service");
    for (let i = 0; i < 100; i++) page.createNote({ title: `Compte rendu ${i}`, folderId: folder });
    for (let i = 0; i < count; i++) page.createNote({ title: `Note ${String(i).padStart(5, "0")} au titre de longueur moyenne` });
  });
  return { page, stop };
}

/** The next start, its stored workspace still loading: what its sidebar draws meanwhile. */
async function nextStartPreview() {
  vi.stubGlobal("indexedDB", { open: () => ({}), databases: () => Promise.resolve([{ name: "tolvar-notes-workspace" }]) });
  const next = await loadPage();
  return next.loadingPreview();
}

test("past the storage's quota the preview keeps the first screen's rows, and the next start draws them", async () => {
  const storage = new QuotaStorage(60_000);
  vi.stubGlobal("localStorage", storage);
  const { page, stop } = await pageWithNotes(2_000); // every record would take about twice the quota
  page.writeRecordsPreview();
  expect(page.previewWriteFailure()).toBeNull();
  stop();
  await page.workspacePersistence.destroy();

  const preview = await nextStartPreview();
  expect(preview).not.toBeNull();
  const rootTitles = preview!.notes.filter((n) => n.folderId === null).map((n) => n.title);
  // The folder's row first, then the notes at the root from the top, by title: a screen's worth and more.
  expect(preview!.folders.map((f) => f.name)).toEqual(["Archives du service"]);
  expect(rootTitles.length).toBeGreaterThan(100);
  expect(rootTitles).toEqual(Array.from({ length: rootTitles.length }, (_, i) => `Note ${String(i).padStart(5, "0")} au titre de longueur moyenne`));
  // What it leaves out is counted: the folder's row and the sidebar's count of notes stay true.
  const inFolder = preview!.notes.filter((n) => n.folderId === preview!.folders[0].id).length;
  expect(inFolder + (preview!.unlisted?.folders.get(preview!.folders[0].id) ?? 0)).toBe(100);
  expect(preview!.notes.length + (preview!.unlisted?.live ?? 0)).toBe(2_100);
});

test("a preview no budget fits is removed and the failure told, until a copy is stored again", async () => {
  const storage = new QuotaStorage(1_000_000);
  vi.stubGlobal("localStorage", storage);
  const { page, stop } = await pageWithNotes(100);
  storage.leaveRoom("tolvar.other", 10); // the page's other data took the room
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  page.writeRecordsPreview();
  expect(storage.getItem(recordsPreviewKey)).toBeNull();
  expect(page.previewWriteFailure()).toMatch(/^L'aperçu de la liste des notes n'a pas pu être enregistré \(l'espace de stockage de la page est plein\)/);
  expect(warn).toHaveBeenCalledTimes(1);

  // Closed by the user, it stays closed while the storing keeps failing...
  page.dismissPreviewWriteFailure();
  page.writeRecordsPreview();
  expect(page.previewWriteFailure()).toBeNull();
  // ...and a stored copy ends the failure: a later one is told again.
  storage.removeItem("tolvar.other");
  page.writeRecordsPreview();
  expect(page.previewWriteFailure()).toBeNull();
  expect(storage.getItem(recordsPreviewKey)).not.toBeNull();
  storage.removeItem(recordsPreviewKey);
  storage.leaveRoom("tolvar.other", 10);
  page.writeRecordsPreview();
  expect(page.previewWriteFailure()).not.toBeNull();
  stop();
  await page.workspacePersistence.destroy();
});
