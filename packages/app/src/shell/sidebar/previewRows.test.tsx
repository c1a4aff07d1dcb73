// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, expect, test, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { openingAfter } from "../../testing/gatedIndexedDB";

const realIndexedDB = indexedDB;

afterEach(async () => {
  cleanup();
  vi.unstubAllGlobals();
  localStorage.clear();
  await new Promise<void>((ok) => {
    const req = realIndexedDB.deleteDatabase("tolvar-notes-workspace");
    req.onsuccess = req.onerror = () => ok();
  });
});

const rowTitles = (root: HTMLElement) => [...root.querySelectorAll(".tree-item.note")].map((r) => r.textContent?.trim());

test("a restart lists the preview's rows at once, inert, then the stored notes once they are applied", async () => {
  vi.resetModules();
  const before = await import("../../store");
  before.installWorkspace(before.createWorkspace({ database: before.workspaceDbName }));
  await before.workspacePersistence.whenSynced;
  before.createNote({ title: "Stockée" });
  await before.workspacePersistence.flush();
  await before.workspacePersistence.destroy();
  const { encodeRecordsPreview, recordsPreviewKey } = await import("../../store/recordsPreview");
  const shown = { id: "p", title: "Aperçu", folderId: null, pinned: false, favorite: false, archived: false, createdAt: 0, updatedAt: 0 };
  localStorage.setItem(recordsPreviewKey, encodeRecordsPreview([shown], []));

  let opened!: () => void;
  vi.stubGlobal("indexedDB", openingAfter(realIndexedDB, new Promise<void>((r) => (opened = r))));
  vi.resetModules();
  const [store, { Sidebar }] = await Promise.all([import("../../store"), import("./Sidebar")]);
  store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));
  let release!: () => void;
  store.workspacePersistence.holdApply(new Promise<void>((r) => (release = r))); // the stored notes wait
  opened();

  const { container } = render(
    <Sidebar activeNoteId={null} onOpenNote={() => {}} query="" onQueryChange={() => {}} onOpenPalette={() => {}} />,
  );
  const rows = container.querySelector<HTMLElement>(".sidebar-scroll")!;
  expect(store.workspacePersistence.synced).toBe(false);
  expect(rowTitles(container)).toEqual(["Aperçu.md"]);
  expect(rows.hasAttribute("inert")).toBe(true);
  expect(rows.getAttribute("aria-busy")).toBe("true");

  release();
  await act(() => store.workspacePersistence.whenSynced.then(() => {}));
  await waitFor(() => expect(rowTitles(container)).toEqual(["Stockée.md"]));
  expect(rows.hasAttribute("inert")).toBe(false);
  expect(rows.hasAttribute("aria-busy")).toBe(false);
  await store.workspacePersistence.destroy();
});

test("a preview past its budget draws its rows with the counts of what it left out", async () => {
  const { encodeRecordsPreview, recordsPreviewKey } = await import("../../store/recordsPreview");
  const row = (id: string, title: string, patch = {}) => ({ id, title, folderId: null, pinned: false, favorite: false, archived: false, createdAt: 0, updatedAt: 0, ...patch });
  const unlisted = { folders: new Map([["f", 4_000]]), live: 40_000, archived: 120 };
  // The notes at the root are all left out: only the folder's row and the archive's title show.
  const shown = [row("z", "Vieux plan", { archived: true })];
  localStorage.setItem(recordsPreviewKey, encodeRecordsPreview(shown, [{ id: "f", name: "Projets", parentId: null }], unlisted));
  vi.stubGlobal("indexedDB", { open: () => ({}), databases: () => Promise.resolve([{ name: "tolvar-notes-workspace" }]) });
  vi.resetModules();
  const [store, { Sidebar }] = await Promise.all([import("../../store"), import("./Sidebar")]);
  store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));
  const { container } = render(
    <Sidebar activeNoteId={null} onOpenNote={() => {}} query="" onQueryChange={() => {}} onOpenPalette={() => {}} />,
  );
  expect(rowTitles(container)).toEqual([]);
  const folder = container.querySelector(".tree-item.folder")!;
  expect([folder.querySelector(".tree-name")?.textContent, folder.querySelector(".tree-count")?.textContent]).toEqual(["Projets", "4000"]);
  expect(container.textContent).toContain("Archivées (121)");
  expect(container.textContent).not.toContain("Aucune note"); // 40,000 of them are left out
});
