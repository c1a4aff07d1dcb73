// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, expect, test, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { openingAfter } from "../../testing/gatedIndexedDB";
import { FakeWorker } from "../../search/testing/fakeWordIndexWorker";

const realIndexedDB = indexedDB;

afterEach(async () => {
  cleanup();
  vi.unstubAllGlobals();
  FakeWorker.all = [];
  FakeWorker.delays = () => 0;
  localStorage.clear();
  await new Promise<void>((ok) => {
    const req = realIndexedDB.deleteDatabase("tolvar-notes-workspace");
    req.onsuccess = req.onerror = () => ok();
  });
});

const noop = () => {};
const header = (root: HTMLElement) => root.querySelector(".sidebar-section[aria-busy] .section-title")?.textContent ?? null;
const resultTitles = (root: HTMLElement) => [...root.querySelectorAll(".search-result .result-title")].map((r) => r.firstChild?.textContent);

/** Every text the results header showed, from now on. */
function headersSeen(root: HTMLElement): string[] {
  const seen: string[] = [];
  const note = () => {
    const text = header(root);
    if (text !== null && seen.at(-1) !== text) seen.push(text);
  };
  new MutationObserver(note).observe(root, { childList: true, subtree: true, characterData: true });
  return seen;
}

test("a search typed before the stored notes are in waits for them, and never says that nothing matches", async () => {
  vi.resetModules();
  const before = await import("../../store");
  before.installWorkspace(before.createWorkspace({ database: before.workspaceDbName }));
  await before.workspacePersistence.whenSynced;
  for (let i = 0; i < 3; i++) before.createNote({ title: `Stockée ${i}`, content: i === 1 ? "un zéphyr léger" : "calme plat" });
  await before.workspacePersistence.flush();
  await before.workspacePersistence.destroy();

  let opened!: () => void;
  vi.stubGlobal("indexedDB", openingAfter(realIndexedDB, new Promise<void>((r) => (opened = r))));
  vi.resetModules();
  const [store, { Sidebar }, search] = await Promise.all([import("../../store"), import("./Sidebar"), import("../../search")]);
  store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));
  let release!: () => void;
  store.workspacePersistence.holdApply(new Promise<void>((r) => (release = r))); // the stored notes wait
  opened();

  const { container } = render(
    <Sidebar activeNoteId={null} onOpenNote={noop} query="zéphyr" onQueryChange={noop} onOpenPalette={noop} />,
  );
  const seen = headersSeen(container);
  expect(header(container)).toBe("Recherche…");
  // The index itself says it has no answer yet, however long the view waits.
  expect(search.searchNotesIfReady("zéphyr")).toBeNull();
  expect(search.searchIndexBuilding()).toBe(true);
  await new Promise((r) => setTimeout(r, 50));
  expect(store.workspacePersistence.synced).toBe(false);
  expect(search.searchNotesIfReady("zéphyr")).toBeNull();
  expect(header(container)).toBe("Recherche…");

  release();
  await act(() => store.workspacePersistence.whenSynced.then(() => {}));
  await waitFor(() => expect(header(container)).toBe("1 résultat"));
  expect(resultTitles(container)).toEqual(["Stockée 1"]);
  expect(seen.filter((text) => text !== "Recherche…")).toEqual(["1 résultat"]);
  await store.workspacePersistence.destroy();
});

test("while a new query is answered, the rows of the one before never show under it", async () => {
  vi.stubGlobal("Worker", FakeWorker);
  vi.resetModules();
  const [store, { Sidebar }] = await Promise.all([import("../../store"), import("./Sidebar")]);
  store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));
  await store.workspacePersistence.whenSynced;
  store.createNote({ title: "Pomme", content: "une pomme rouge" });
  store.createNote({ title: "Poire", content: "une poire jaune" });
  store.createNote({ title: "Prune", content: "une prune violette" });
  // The worker takes its time, as a loaded one does: every answer comes well after the query changed.
  FakeWorker.delays = () => 30;

  const sidebar = (query: string) => (
    <Sidebar activeNoteId={null} onOpenNote={noop} query={query} onQueryChange={noop} onOpenPalette={noop} />
  );
  const { container, rerender } = render(sidebar("pomme"));
  await waitFor(() => expect(resultTitles(container)).toEqual(["Pomme"]));

  const cases: Array<[string, string[]]> = [
    ["poire", ["Poire"]],
    ["prune", ["Prune"]],
    ["pomme", ["Pomme"]],
  ];
  for (const [query, titles] of cases) {
    const shown: string[][] = [];
    const watch = new MutationObserver(() => shown.push(resultTitles(container) as string[]));
    watch.observe(container, { childList: true, subtree: true, characterData: true });
    rerender(sidebar(query));
    shown.push(resultTitles(container) as string[]);
    await waitFor(() => expect(resultTitles(container)).toEqual(titles));
    watch.disconnect();
    // Each state drawn showed this query's rows or none (with the wait in the header), never another's.
    expect(shown.filter((rows) => rows.length > 0 && rows.join() !== titles.join())).toEqual([]);
    expect(header(container)).toBe("1 résultat");
  }
  await store.workspacePersistence.destroy();
});
