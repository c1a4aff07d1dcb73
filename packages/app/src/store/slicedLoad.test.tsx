// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeAll, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { Blob as NodeBlob } from "node:buffer";
import { defaultSliceBound } from "./updateSlices";

// What the version history is asked to keep (its database is not this test's).
const kept = vi.hoisted(() => ({ notes: [] as string[] }));
vi.mock("../history/historyDb", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../history/historyDb")>()),
  captureSnapshot: async (noteId: string) => {
    kept.notes.push(noteId);
    return "kept";
  },
}));

// jsdom's Blob does not survive fake-indexeddb's structured clone; a browser's (and Node's) does.
vi.stubGlobal("Blob", NodeBlob);

type Store = typeof import("./index");

/** A page load: new store, graph and history modules, and a workspace over whatever the database holds. */
async function loadPage(): Promise<Store> {
  vi.resetModules();
  const store = await import("./index");
  store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));
  return store;
}

// The page the test set-up made for this file is none of these tests' pages: left open, it would give way to
// their database deletions, open again and store its empty document in the next test's database.
beforeAll(async () => (await import("./workspaceDoc")).currentWorkspace().persistence.destroy());

afterEach(async () => {
  vi.restoreAllMocks();
  await new Promise<void>((ok) => {
    const req = indexedDB.deleteDatabase("tolvar-notes-workspace");
    req.onsuccess = req.onerror = () => ok();
  });
});

/** A stored workspace several slices large: notes with their records and texts, some retitled, some deleted. */
async function storeWorkspace(notes: number): Promise<{ titles: string[]; texts: string[] }> {
  const page = await loadPage();
  await page.workspacePersistence.whenSynced;
  const ids: string[] = [];
  page.workspaceDoc.transact(() => {
    for (let i = 0; i < notes; i++) ids.push(page.createNote({ title: `Note ${i}`, content: `# Note ${i}\n\nTexte ${"é".repeat(i % 7)}` }));
  });
  page.updateNote(ids[3], { title: "Renommée" });
  page.deleteNote(ids[5]);
  const titles = page.listNotes().map((n) => n.title).sort();
  const texts = page.listNotes().map((n) => page.getNoteContent(n.id)).sort();
  await page.workspacePersistence.flush();
  await page.workspacePersistence.destroy();
  return { titles, texts };
}

/** Counts the load's transactions, and calls `during` once, between the first two. */
function watchLoad(page: Store, during: () => void = () => {}) {
  const seen = { transactions: 0, partOfLoad: 0, largest: 0 };
  page.workspaceDoc.on("afterTransaction", (tr: Y.Transaction) => {
    if (tr.origin !== page.workspacePersistence) return;
    seen.transactions++;
    if (page.isPartOfLoad(tr)) seen.partOfLoad++;
    let added = 0;
    tr.afterState.forEach((clock, client) => (added += clock - (tr.beforeState.get(client) ?? 0)));
    seen.largest = Math.max(seen.largest, added);
    if (seen.transactions === 1) queueMicrotask(during);
  });
  return seen;
}

test("a large stored workspace is applied in bounded slices, told apart from edits, and loads whole", async () => {
  const stored = await storeWorkspace(1500);
  const page = await loadPage();
  const seen = watchLoad(page);
  let syncedAt = -1;
  page.workspacePersistence.once("synced", () => (syncedAt = seen.transactions));
  await page.workspacePersistence.whenSynced;
  expect(seen.transactions).toBeGreaterThan(3);
  expect(seen.partOfLoad).toBe(seen.transactions);
  expect(syncedAt).toBe(seen.transactions); // "synced" only once the last slice is in
  // Each slice adds a bounded count of items (a text counts its characters here, hence the margin).
  expect(seen.largest).toBeLessThan(defaultSliceBound.items * 20);
  expect(page.listNotes().map((n) => n.title).sort()).toEqual(stored.titles);
  expect(page.listNotes().map((n) => page.getNoteContent(n.id)).sort()).toEqual(stored.texts);
  // A later change by the persistence itself (a merge) is no longer part of the load.
  const later = { origin: page.workspacePersistence } as unknown as Y.Transaction;
  expect(page.isPartOfLoad(later)).toBe(false);
  await page.workspacePersistence.destroy();
});

test("an edit made between two slices of the load is stored like any other", async () => {
  const stored = await storeWorkspace(1000);
  const page = await loadPage();
  const seen = watchLoad(page, () => page.createNote({ title: "Pendant le chargement", content: "gardée" }));
  await page.workspacePersistence.whenSynced;
  expect(seen.transactions).toBeGreaterThan(1);
  await page.workspacePersistence.flush();
  await page.workspacePersistence.destroy();

  const next = await loadPage();
  await next.workspacePersistence.whenSynced;
  const titles = next.listNotes().map((n) => n.title);
  expect(titles).toContain("Pendant le chargement");
  expect(titles.filter((t) => t !== "Pendant le chargement").sort()).toEqual(stored.titles);
  await next.workspacePersistence.destroy();
});

test("the graph's sources are not called for the slices of the load, once when it is all in", async () => {
  await storeWorkspace(800);
  const page = await loadPage();
  // The stored updates wait until everything below is listening.
  let release = () => {};
  page.workspacePersistence.holdApply(new Promise<void>((go) => (release = go)));
  const { subscribeGraphSources } = await import("../views/graph/graphSources");
  const seen = watchLoad(page);
  const calls: number[] = [];
  const stop = subscribeGraphSources(() => calls.push(page.listNotes().length));
  release();
  await page.workspacePersistence.whenSynced;
  stop();
  expect(seen.transactions).toBeGreaterThan(1);
  expect(calls).toEqual([page.listNotes().length]);
  await page.workspacePersistence.destroy();
});

test("loading the stored workspace in slices captures no version of its notes; a later edit does", async () => {
  await storeWorkspace(1000);
  const page = await loadPage();
  let release = () => {};
  page.workspacePersistence.holdApply(new Promise<void>((go) => (release = go)));
  const capture = await import("../history/capture");
  capture.startVersionCapture();
  const seen = watchLoad(page);
  release();
  await page.workspacePersistence.whenSynced;
  expect(seen.transactions).toBeGreaterThan(1);
  kept.notes = [];
  await capture.captureChangedNotes();
  expect(kept.notes).toEqual([]);
  const edited = page.listNotes()[0].id;
  page.setNoteContent(edited, "changée");
  await capture.captureChangedNotes();
  expect(kept.notes).toEqual([edited]);
  await page.workspacePersistence.destroy();
});
