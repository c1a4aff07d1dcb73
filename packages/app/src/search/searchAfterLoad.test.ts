import { afterEach, expect, test, vi } from "vitest";
import { FakeWorker } from "./testing/fakeWordIndexWorker";
import { unitWaitLimitMs } from "../testing/patience";

afterEach(() => {
  vi.unstubAllGlobals();
  FakeWorker.all = [];
});

// A view may ask the index before the stored notes are in (the sidebar's tag tree of the last start's rows): the
// index is then built from almost nothing, and the loaded notes all come after it at once.
test("notes loaded after an early, almost empty build are built afresh in a helper, never sent to the main worker", async () => {
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal("navigator", { hardwareConcurrency: 4 });
  vi.resetModules();
  const store = await import("../store");
  store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));
  const search = await import("./workspaceSearch");
  for (const note of store.listNotes()) store.deleteNote(note.id);
  // Once the worker said it holds no stored index (the early build waits for that, a few ms).
  await vi.waitFor(() => expect(search.tagTreeIfReady(Infinity)).not.toBeNull(), { timeout: unitWaitLimitMs, interval: 1 });

  store.workspaceDoc.transact(() => {
    for (let i = 0; i < 300; i++) store.createNote({ title: `Note ${i}`, content: `chargée ${i % 7 === 3 ? "zéphyr" : "brise"} fin` });
  });
  const hits = await vi.waitFor(() => search.searchNotesIfReady("zéphyr") ?? Promise.reject(new Error("pas encore")), {
    timeout: unitWaitLimitMs,
    interval: 5,
  });
  expect(hits.map((hit) => hit.note.title).sort()).toEqual(
    Array.from({ length: 43 }, (_, k) => `Note ${3 + 7 * k}`).sort(),
  );

  // The main worker merged the helper's words, then moved its index to a fresh worker, which took its place.
  const [main, helper, next] = FakeWorker.all;
  expect(FakeWorker.all).toHaveLength(3);
  const textsToMain = [main, next].flatMap((worker) => worker.messages.flatMap((m) => (m.type === "changes" ? m.upserts : [])));
  expect(textsToMain.map(([note]) => note.title)).toEqual([]);
  expect([helper.terminated, helper.received.includes("changes")]).toEqual([true, true]);
  expect(main.received).toContain("merge");
  await vi.waitFor(() => expect([main.terminated, next.received[0], next.terminated]).toEqual([true, "moveIn", false]), {
    timeout: unitWaitLimitMs,
  });
});
