// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, expect, test, vi } from "vitest";
import { encodeRecordsPreview, recordsPreviewKey } from "./recordsPreview";

type Store = typeof import("./index");

/** A page load: a new store module over whatever the database holds. */
async function loadPage(): Promise<Store> {
  vi.resetModules();
  return import("./index");
}

afterEach(async () => {
  localStorage.clear();
  await new Promise<void>((ok) => {
    const req = indexedDB.deleteDatabase("tolvar-notes-workspace");
    req.onsuccess = req.onerror = () => ok();
  });
});

const settleFor = (ms: number) => new Promise((r) => setTimeout(r, ms));

test("held, the stored updates are applied only once released; an edit made meanwhile is stored with them", async () => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  const stored = first.createNote({ title: "Stockée", content: "ancienne" });
  await first.workspacePersistence.flush();
  await first.workspacePersistence.destroy();

  const second = await loadPage();
  let release!: () => void;
  second.workspacePersistence.holdApply(new Promise<void>((r) => (release = r)));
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

test("with no preview nothing is held; with one, loading waits until its rows are drawn, or ends on its own", async () => {
  const plain = await loadPage();
  plain.holdLoadForPreview();
  await plain.workspacePersistence.whenSynced; // not held
  const id = plain.createNote({ title: "Plan" });
  await plain.workspacePersistence.flush();
  await plain.workspacePersistence.destroy();

  localStorage.setItem(recordsPreviewKey, encodeRecordsPreview([], []));
  const drawn = await loadPage();
  drawn.holdLoadForPreview();
  await settleFor(300);
  expect(drawn.workspacePersistence.synced).toBe(false);
  drawn.previewDrawn();
  await drawn.workspacePersistence.whenSynced;
  expect(drawn.listNotes().map((n) => n.id)).toEqual([id]);
  await drawn.workspacePersistence.destroy();

  // A preview never drawn (the sidebar hidden): loading ends all the same, once the hold's bound is past.
  const hidden = await loadPage();
  hidden.holdLoadForPreview();
  await hidden.workspacePersistence.whenSynced;
  expect(hidden.listNotes().map((n) => n.id)).toEqual([id]);
  await hidden.workspacePersistence.destroy();
});
