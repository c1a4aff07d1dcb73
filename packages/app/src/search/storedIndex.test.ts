import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { IDBFactory } from "fake-indexeddb";
import { extractTags } from "../markdown/analysis";
import { unitWaitLimitMs } from "../testing/patience";
import type { StoredNotes } from "./noteIndex";
import type { FromWordIndex, IndexedNote, ToWordIndex } from "./searchProtocol";
import { nextWriteAt, SaveSchedule, storedIndexFormat, storedIndexTiming, type StoredIndexRecord } from "./storedIndex";
import { indexedDbIndexStore, type IndexStore } from "./storedIndexDb";
import { textFingerprint } from "./textFingerprint";
import { memoryIndexStore } from "./testing/memoryIndexStore";
import { wordIndexHost } from "./wordIndexHost";

const timing = { ...storedIndexTiming };
beforeEach(() => Object.assign(storedIndexTiming, { quietMs: 0, longestWaitMs: 0, minGapMs: 0, gapPerWrite: 0 }));
afterEach(() => {
  Object.assign(storedIndexTiming, timing);
  vi.useRealTimers();
});

const note = (id: string, title: string, text: string, archived = false): [IndexedNote, string] => [
  { id, title, archived, updatedAt: 0, tags: extractTags(text) },
  text,
];
const notes = [
  note("a", "Recette", "Une tarte aux pommes, sucre et cannelle #cuisine"),
  note("b", "Voyage à Rome", "Réunion du comité pour le budget du voyage #voyage/italie"),
  note("c", "Idées", "Une tarte salée pour le comité, à revoir #cuisine/salé"),
  note("d", "Archives", "Vieux budget de la tarte", true),
  note("e", "Court", "rome"),
];
const queries: Array<[string, { includeArchived?: boolean }]> = [
  ["tarte", {}],
  ["tarte", { includeArchived: true }],
  ["budjet", {}],
  ["rom", {}],
  ["comité tarte", {}],
  ["tarte #cuisine", {}],
  ["réunion #voyage", {}],
];

/** A word index driven through its messages, keeping what it posts back. */
function host(store: IndexStore | null) {
  const posted: FromWordIndex[] = [];
  const send = wordIndexHost((message) => posted.push(message), store);
  const answers = () =>
    queries.map(([query, options]) => {
      const key = `${query}|${options.includeArchived ? 1 : 0}`;
      send({ type: "search", key, query, options });
      const answer = posted.find((m) => m.type === "answer" && m.key === key);
      posted.splice(posted.indexOf(answer!), 1);
      return answer?.type === "answer" ? answer.hits : null;
    });
  const saw = (type: FromWordIndex["type"]) => posted.filter((m) => m.type === type).length;
  const awaitPosted = (type: FromWordIndex["type"], count = 1) =>
    vi.waitFor(() => expect(saw(type)).toBeGreaterThanOrEqual(count), { timeout: unitWaitLimitMs, interval: 1 });
  const storedNotes = () => (posted.find((m) => m.type === "stored") as { notes: StoredNotes | null } | undefined)?.notes;
  return { send, posted, answers, saw, awaitPosted, storedNotes };
}

/** A host that built the index of `notes`, and stored it in `store`. */
async function builtAndStored(store: IndexStore) {
  const first = host(store);
  first.send({ type: "changes", upserts: notes, removals: [] });
  first.send({ type: "built" });
  await first.awaitPosted("saved");
  return first;
}

describe("the stored word index", () => {
  test("is taken up by the next session as it was: the same notes, answers, scores and order, through later changes", async () => {
    const store = indexedDbIndexStore(new IDBFactory());
    const first = await builtAndStored(store);

    const next = host(store);
    next.send({ type: "load" });
    // Asked while the stored index is being read: answered from it once it is in, not from an empty index.
    next.send({ type: "search", key: "early", query: "tarte", options: {} });
    await next.awaitPosted("stored");
    const table = next.storedNotes()!;
    expect(table.ids).toEqual(notes.map(([n]) => n.id));
    expect([...table.fingerprints]).toEqual(notes.map(([, text]) => textFingerprint(text)));
    expect(table.tags).toEqual(notes.flatMap(([n]) => n.tags));
    const early = next.posted.find((m) => m.type === "answer");
    expect(early?.type === "answer" && early.hits.map((hit) => hit.id)).toEqual(["a", "c"]);
    next.posted.length = 0;
    expect(next.answers()).toEqual(first.answers());

    // The same changes to both: the taken-up index goes on as the one that never stopped.
    for (const h of [first, next]) {
      h.send({ type: "changes", upserts: [note("f", "Tarte", "tarte tatin"), note("b", "Voyage", "rome et la tarte")], removals: ["c"] });
      h.send({ type: "kept", notes: [{ ...notes[3][0], archived: false }] });
    }
    expect(next.answers()).toEqual(first.answers());
    expect(next.answers()[0]!.map((hit) => hit.id)).toContain("d");
  });

  test("without a stored index, or without a database, the index starts empty", async () => {
    for (const store of [memoryIndexStore(), null]) {
      const next = host(store);
      next.send({ type: "load" });
      await next.awaitPosted("stored");
      expect(next.storedNotes()).toBeNull();
      expect(next.answers().every((hits) => hits?.length === 0)).toBe(true);
    }
  });

  test("a database that never answers holds the index no longer than the bound: it starts empty", async () => {
    Object.assign(storedIndexTiming, { loadBoundMs: 20 });
    const never: IndexStore = { load: () => new Promise(() => {}), save: () => Promise.resolve(), drop: () => Promise.resolve() };
    const next = host(never);
    next.send({ type: "load" });
    next.send({ type: "changes", upserts: notes, removals: [] });
    await next.awaitPosted("stored");
    expect(next.storedNotes()).toBeNull();
    await next.awaitPosted("indexed");
    expect(next.answers()[0]!.map((hit) => hit.id)).toEqual(["a", "c"]);
  });

  /** The fields of a stored index that damage reaches. */
  interface Fields {
    entries: Map<string, { doc: { id: string; fingerprint: number } }>;
    words?: { fieldLengths: unknown[] };
    stale: Set<string>;
  }
  type Damage = (record: StoredIndexRecord) => unknown;
  const fields = (record: StoredIndexRecord) => record.moved.index as unknown as Fields;
  const ghost = (record: StoredIndexRecord) => {
    const entry = fields(record).entries.get("a")!;
    fields(record).entries.set("x", { ...entry, doc: { ...entry.doc, id: "x" } });
  };
  test.each<[string, Damage]>([
    ["of an older form", (r) => ({ ...r, format: storedIndexFormat - 1 })],
    ["not a record at all", () => "pas un index"],
    ["without its words", (r) => void delete fields(r).words],
    ["with its parts given the wrong classes", (r) => void (r.moved.classes = r.moved.classes.map(([path, kind]) => [path, (kind + 1) % 8]))],
    ["holding a note its words lack", ghost],
    ["with a damaged fingerprint", (r) => void (fields(r).entries.get("b")!.doc.fingerprint = Number.NaN)],
    ["with words missing their field lengths", (r) => void (fields(r).words!.fieldLengths = [])],
    ["with words waiting to be indexed", (r) => void fields(r).stale.add("a")],
  ])("a stored index %s is dropped, never answered from, and the index built again is stored", async (_, damage) => {
    const built = memoryIndexStore();
    const first = await builtAndStored(built);
    const record = structuredClone(built.record) as StoredIndexRecord;
    const store = memoryIndexStore(damage(record) ?? record);

    const next = host(store);
    next.send({ type: "load" });
    await next.awaitPosted("stored");
    expect(next.storedNotes()).toBeNull();
    expect(next.answers().every((hits) => hits?.length === 0)).toBe(true);
    expect(store.record).toBeUndefined();

    // Built again by the page, as after a first start: right, and stored whole.
    next.send({ type: "reset" });
    next.send({ type: "changes", upserts: notes, removals: [] });
    next.send({ type: "built" });
    expect(next.answers()).toEqual(first.answers());
    await next.awaitPosted("saved");
    const again = host(store);
    again.send({ type: "load" });
    await again.awaitPosted("stored");
    expect(again.storedNotes()?.ids).toEqual(notes.map(([n]) => n.id));
  });

  test("is written only once the page said the index covers the workspace, and once for a burst of changes", async () => {
    Object.assign(storedIndexTiming, { quietMs: 30 });
    const store = memoryIndexStore();
    const h = host(store);
    h.send({ type: "changes", upserts: notes.slice(0, 2), removals: [] });
    await new Promise((r) => setTimeout(r, 60));
    expect(store.writes).toBe(0);
    h.send({ type: "changes", upserts: notes.slice(2), removals: [] });
    h.send({ type: "built" });
    for (let i = 0; i < 5; i++) h.send({ type: "changes", upserts: [note("a", "Recette", `une tarte ${i}`)], removals: [] });
    await h.awaitPosted("saved");
    expect(store.writes).toBe(1);
  });

  test("taken up and found current (records unchanged), it is not written again at each start", async () => {
    const store = memoryIndexStore();
    await builtAndStored(store);
    const next = host(store);
    next.send({ type: "load" });
    await next.awaitPosted("stored");
    next.send({ type: "kept", notes: notes.map(([n]) => n) });
    next.send({ type: "built" });
    await next.awaitPosted("saved");
    await new Promise((r) => setTimeout(r, 20));
    expect(store.writes).toBe(1);
    // A record that did change (archived since) is written.
    next.send({ type: "kept", notes: [{ ...notes[0][0], archived: true }] });
    await next.awaitPosted("saved", 2);
    expect(store.writes).toBe(2);
  });

  test("a moved index is stored by the worker it moved to, never again by the one it left", async () => {
    const store = memoryIndexStore();
    const from = host(store);
    from.send({ type: "changes", upserts: notes, removals: [] });
    from.send({ type: "built" });
    const to = host(store);
    const { port1, port2 } = new MessageChannel();
    to.send({ type: "moveIn", port: port2 } as ToWordIndex);
    from.send({ type: "moveOut", port: port1 } as ToWordIndex);
    await to.awaitPosted("movedIn");
    await to.awaitPosted("saved");
    expect([store.writes, from.saw("saved")]).toEqual([1, 0]);
  });
});

describe("when the stored index is written", () => {
  const at = (firstChangeAt: number, lastChangeAt: number, lastWriteAt = -Infinity, lastWriteMs = 0) => ({ firstChangeAt, lastChangeAt, lastWriteAt, lastWriteMs });
  test.each([
    ["a change, then quiet", at(0, 0), 2_000],
    ["a burst of typing: after its end", at(0, 1_500), 3_500],
    ["changes that never stop: at the longest wait", at(0, 299_000), 300_000],
    ["soon after a write: not before the gap", at(40_000, 40_000, 30_000, 200), 60_000],
    ["after a long write: a gap of its length's multiple", at(40_000, 40_000, 30_000, 3_000), 90_000],
  ])("%s", (_, state, expected) => {
    expect(nextWriteAt(state, timing)).toBe(expected);
  });

  test("one write at a time: changes during a write are written by the next one", async () => {
    vi.useFakeTimers();
    let now = 0;
    let finish: (written: boolean) => void = () => {};
    const write = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    const schedule = new SaveSchedule(write, () => now, timing);
    schedule.changed();
    now = 2_000;
    await vi.advanceTimersByTimeAsync(2_000);
    expect(write).toHaveBeenCalledTimes(1);
    schedule.changed(); // during the write
    now = 2_100;
    finish(true);
    await vi.advanceTimersByTimeAsync(0);
    now = 31_000;
    await vi.advanceTimersByTimeAsync(28_900);
    expect(write).toHaveBeenCalledTimes(1);
    now = 32_100;
    await vi.advanceTimersByTimeAsync(1_100);
    expect(write).toHaveBeenCalledTimes(2);
    schedule.stop();
    schedule.changed();
    await vi.advanceTimersByTimeAsync(100_000);
    expect(write).toHaveBeenCalledTimes(2);
  });
});
