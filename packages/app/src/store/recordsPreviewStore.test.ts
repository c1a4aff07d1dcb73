// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, expect, test, vi } from "vitest";
import { encodeRecordsPreview, recordsPreviewKey } from "./recordsPreview";

type Store = typeof import("./index");

/** A page load: a new store module over whatever the database and local storage hold. */
async function loadPage(): Promise<Store> {
  vi.resetModules();
  return import("./index");
}

afterEach(async () => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
  await new Promise<void>((ok) => {
    const req = indexedDB.deleteDatabase("tolvar-notes-workspace");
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
