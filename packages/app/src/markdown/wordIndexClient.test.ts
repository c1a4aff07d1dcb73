import { afterEach, expect, test, vi } from "vitest";
import { NoteSearchIndex } from "./noteIndex";
import type { FromWordIndex, IndexedNote, ToWordIndex } from "./searchProtocol";
import { startWordIndex } from "./wordIndexClient";

/** A stand-in worker answering the protocol with the real index, one message at a time, later. */
class FakeWorker {
  static last: FakeWorker;
  onmessage: ((e: { data: FromWordIndex }) => void) | null = null;
  onerror: (() => void) | null = null;
  onmessageerror: (() => void) | null = null;
  private index = new NoteSearchIndex<IndexedNote>();
  private batches = 0;
  terminated = false;
  constructor() {
    FakeWorker.last = this;
  }
  postMessage(data: ToWordIndex) {
    queueMicrotask(() => {
      if (data.type === "reset") this.index = new NoteSearchIndex<IndexedNote>();
      else if (data.type === "changes") {
        for (const [note, text] of data.upserts) this.index.upsert(note, text, note.tags);
        this.onmessage?.({ data: { type: "indexed", batches: ++this.batches } });
      } else {
        const hits = this.index.search(data.query, data.options).map((r) => ({ id: r.note.id, score: r.score }));
        this.onmessage?.({ data: { type: "answer", key: data.key, hits } });
      }
    });
  }
  terminate() {
    this.terminated = true;
  }
}

afterEach(() => vi.unstubAllGlobals());

const note = (id: string, title: string): [IndexedNote, string] => [{ id, title, archived: false, updatedAt: 0, tags: [] }, ""];
const flush = () => new Promise((r) => setTimeout(r, 0));

test("answers come from the worker over every change sent before the question, never from an older state", async () => {
  vi.stubGlobal("Worker", FakeWorker);
  const onAnswer = vi.fn();
  const client = startWordIndex(onAnswer, () => {})!;
  client.send([note("a", "tarte aux pommes")], []);
  expect(client.answer("tarte", {})).toBeNull();
  await flush();
  expect(onAnswer).toHaveBeenCalledTimes(1);
  expect(client.answer("tarte", {})?.map((h) => h.id)).toEqual(["a"]);
  expect(client.indexedBatches).toBe(client.sentBatches);
  // A change after the answer: the kept answer no longer serves, the next one includes the change.
  client.send([note("b", "tarte salée")], []);
  expect(client.answer("tarte", {})).toBeNull();
  await flush();
  expect(client.answer("tarte", {})?.map((h) => h.id).sort()).toEqual(["a", "b"]);
});

test("a worker that fails hands the words back to the page once", () => {
  vi.stubGlobal("Worker", FakeWorker);
  const onFail = vi.fn();
  const client = startWordIndex(() => {}, onFail)!;
  FakeWorker.last.onerror?.();
  FakeWorker.last.onmessageerror?.();
  expect(onFail).toHaveBeenCalledTimes(1);
  expect(FakeWorker.last.terminated).toBe(true);
  expect(client.answer("tarte", {})).toBeNull();
});

test("without workers there is no client: the page indexes the words itself", () => {
  vi.stubGlobal("Worker", undefined);
  expect(startWordIndex(() => {}, () => {})).toBeNull();
});
