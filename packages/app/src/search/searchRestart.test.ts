import { afterEach, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { unitWaitLimitMs } from "../testing/patience";
import { NoteSearchIndex } from "./noteIndex";
import type { IndexedNote } from "./searchProtocol";
import { storedIndexTiming } from "./storedIndex";
import { FakeWorker } from "./testing/fakeWordIndexWorker";
import { memoryIndexStore } from "./testing/memoryIndexStore";

const timing = { ...storedIndexTiming };
afterEach(() => {
  vi.unstubAllGlobals();
  for (const worker of FakeWorker.all) worker.terminate();
  FakeWorker.all = [];
  FakeWorker.store = null;
  Object.assign(storedIndexTiming, timing);
});

type Store = typeof import("../store");
type Search = typeof import("./workspaceSearch");

/**
 * One session of the page: a fresh store, holding `update` (the stored workspace) and changed by `before` before
 * the search starts, and a fresh search over it. Answers once its index has caught up and the worker's copy is
 * stored.
 */
async function session(update: Uint8Array | null, before: (store: Store) => void = () => {}) {
  // A fresh search module too: its index and worker are the page's, made once.
  vi.resetModules();
  const store: Store = await import("../store");
  (await import("../testing/replicas")).freshWorkspace();
  if (update) Y.applyUpdate(store.workspaceDoc, update);
  before(store);
  const workers = FakeWorker.all.length;
  performance.clearMarks();
  performance.clearMeasures();
  const search: Search = await import("./workspaceSearch");
  // Until the stored index is taken up and caught up, there is no answer, and the view says it searches.
  const early = [search.searchNotesIfReady("tarte"), search.searchIndexBuilding()];
  await vi.waitFor(() => expect(search.searchIndexBuilding()).toBe(false), { timeout: unitWaitLimitMs, interval: 2 });
  await vi.waitFor(() => expect(performance.getEntriesByName(search.searchIndexSavedMark).length).toBeGreaterThan(0), {
    timeout: unitWaitLimitMs,
    interval: 2,
  });
  const answer = (query: string) =>
    vi.waitFor(() => search.searchNotesIfReady(query) ?? Promise.reject(new Error("pas encore")), { timeout: unitWaitLimitMs, interval: 2 });
  const main = FakeWorker.all[workers];
  return { store, search, answer, main, early };
}

/**
 * A score to twelve significant digits: the field lengths' average is kept as notes come and go, so an index
 * that took the same notes in another order differs in the last bits, as MiniSearch's own does.
 */
const roundedScore = (score: number) => Number(score.toPrecision(12));

/** A build in one go of the session's notes, as they are: what every answer must be. */
function freshAnswer(store: Store, query: string) {
  const index = new NoteSearchIndex<IndexedNote>([], { dropTexts: true });
  for (const note of store.listNotes()) index.upsert({ ...note, archived: Boolean(note.archived), tags: [] }, store.getNoteContent(note.id));
  return index.search(query).map((row) => [row.note.title, roundedScore(row.score)]);
}

const queries = ["tarte", "zéphyr", "brioche", "pomme", "rome", "cannelle", "tarte #cuisine"];

test("after a restart, notes changed, renamed, removed or added since are found as they are now; the others are not indexed again", async () => {
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal("navigator", { hardwareConcurrency: 1 });
  Object.assign(storedIndexTiming, { quietMs: 0, minGapMs: 0 });
  FakeWorker.store = memoryIndexStore();

  const first = await session(null, (store) => {
    store.createNote({ title: "Recette", content: "Une tarte aux pommes et de la cannelle #cuisine" });
    store.createNote({ title: "Voyage", content: "Rome, la tarte et le comité" });
    store.createNote({ title: "Brioche", content: "Une brioche tressée, sans tarte" });
    store.createNote({ title: "Liste", content: "pomme, poire, rome" });
    for (let i = 0; i < 20; i++) store.createNote({ title: `Autre ${i}`, content: `rien de ${i} ici #divers` });
  });
  const titles = (rows: { note: { title: string } }[]) => rows.map((row) => row.note.title);
  expect(titles(await first.answer("brioche"))).toEqual(["Brioche"]);
  const stored = Y.encodeStateAsUpdate(first.store.workspaceDoc);
  for (const worker of FakeWorker.all) worker.terminate(); // the page closes

  // Between the two sessions (another device's changes, synced; or edits after the last write of the index).
  const id = (store: Store, title: string) => store.listNotes().find((note) => note.title === title)!.id;
  const next = await session(stored, (store) => {
    store.setNoteContent(id(store, "Voyage"), "Rome et le zéphyr, sans dessert");
    store.updateNote(id(store, "Liste"), { title: "Courses tarte" });
    store.deleteNote(id(store, "Brioche"));
    store.createNote({ title: "Nouvelle", content: "Une tarte au zéphyr #cuisine" });
  });

  expect(next.early).toEqual([null, true]);
  for (const query of queries) {
    const rows = await next.answer(query);
    expect([query, rows.map((row) => [row.note.title, roundedScore(row.score)])]).toEqual([query, freshAnswer(next.store, query)]);
  }
  // The note deleted since is never listed, though the stored index held it.
  expect(await next.answer("brioche")).toEqual([]);

  // The stored index was taken up, not rebuilt: the notes held as they are went without their texts.
  expect(next.main.received).not.toContain("reset");
  const texts = next.main.messages.flatMap((m) => (m.type === "changes" ? m.upserts.map(([note]) => note.title) : []));
  expect(texts.sort()).toEqual(["Courses tarte", "Nouvelle", "Voyage"]);
  const kept = next.main.messages.flatMap((m) => (m.type === "kept" ? m.notes.map((note) => note.title) : []));
  expect(kept).toHaveLength(21);
  expect(kept).toContain("Recette");
  // As the page's timeline tells it.
  const read = performance.getEntriesByName(next.search.searchBuildMeasure)[0] as PerformanceMeasure;
  expect(read.detail).toEqual({ kept: 21, sent: 3 });
  const removed = next.main.messages.flatMap((m) => (m.type === "changes" ? m.removals : []));
  expect(removed).toEqual([id(first.store, "Brioche")]);
});

test("a stored index that cannot be trusted is rebuilt: the answers are right", async () => {
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal("navigator", { hardwareConcurrency: 1 });
  Object.assign(storedIndexTiming, { quietMs: 0, minGapMs: 0 });
  const store = memoryIndexStore({ format: 1, savedAt: 0, moved: { index: { entries: "abîmé" }, classes: [] } });
  FakeWorker.store = store;
  const next = await session(null, (s) => {
    s.createNote({ title: "Recette", content: "Une tarte aux pommes" });
    s.createNote({ title: "Voyage", content: "Rome" });
  });
  expect((await next.answer("tarte")).map((row) => row.note.title)).toEqual(["Recette"]);
  expect(next.main.received).toContain("reset");
  expect((store.record as { moved: { index: { entries: Map<string, unknown> } } }).moved.index.entries.size).toBe(2);
});
