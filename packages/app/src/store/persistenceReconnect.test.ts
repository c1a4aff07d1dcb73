import "fake-indexeddb/auto";
import { forceCloseDatabase } from "fake-indexeddb";
import { afterEach, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { frameFactory } from "../testing/frameFactory";
import { WorkspacePersistence } from "./persistence";
import { openAttemptsMs, refusedPauseMs } from "./reopeningDatabase";

const name = "tolvar-reconnect";

afterEach(async () => {
  vi.useRealTimers();
  await new Promise<void>((ok) => {
    const req = indexedDB.deleteDatabase(name);
    req.onsuccess = req.onerror = () => ok();
  });
});

async function reloaded(): Promise<unknown> {
  const doc = new Y.Doc();
  const p = new WorkspacePersistence(name, doc, () => indexedDB);
  await p.whenSynced;
  await p.destroy();
  return doc.getMap("notes").toJSON();
}

test.each([
  ["the wall clock left alone", 0],
  ["the wall clock set back an hour meanwhile", -3_600_000],
])(
  "a storage away past the attempts to open: the store keeps trying, and lands every edit once it is back: %s",
  async (_, wallStep) => {
    const counts = { refusals: 0, opens: 0 };
    const frames = frameFactory(counts, indexedDB);
    const doc = new Y.Doc();
    const p = new WorkspacePersistence(name, doc, () => frames);
    await p.whenSynced;
    doc.getMap("notes").set("a", "avant");
    await p.flush();

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
    counts.refusals = Infinity;
    forceCloseDatabase(p.db! as unknown as typeof IDBDatabase);
    doc.getMap("notes").set("b", "pendant");
    // Two rounds of attempts refused, with the storage's pause between them.
    await vi.advanceTimersByTimeAsync(2 * openAttemptsMs + refusedPauseMs);
    expect([p.state, p.writing]).toEqual(["failed", false]);
    const tried = counts.opens;
    expect(tried).toBeGreaterThan(5);

    vi.setSystemTime(Date.now() + wallStep);
    counts.refusals = 0; // the new storage process is up
    await vi.advanceTimersByTimeAsync(refusedPauseMs + openAttemptsMs);
    vi.useRealTimers();
    await vi.waitFor(() => expect(p.state).toBe("ready"));
    expect(counts.opens).toBeGreaterThan(tried);
    doc.getMap("notes").set("c", "après");
    await p.flush();
    await p.destroy();
    expect(await reloaded()).toEqual({ a: "avant", b: "pendant", c: "après" });
  },
);

test("another page opening the database at a new version: the store gives way, opens it again and keeps storing", async () => {
  const doc = new Y.Doc();
  const p = new WorkspacePersistence(name, doc, () => indexedDB);
  await p.whenSynced;
  doc.getMap("notes").set("a", "avant");
  await p.flush();
  const version = p.db!.version;
  await new Promise<void>((ok, fail) => {
    const other = indexedDB.open(name, version + 1);
    other.onsuccess = () => {
      other.result.close();
      ok();
    };
    other.onerror = () => fail(other.error);
  });
  doc.getMap("notes").set("b", "après");
  await p.flush();
  expect([p.state, p.db?.version]).toEqual(["ready", version + 1]);
  await p.destroy();
  expect(await reloaded()).toEqual({ a: "avant", b: "après" });
});

test("the connection closed while the records are being merged: nothing is lost, and the merge is made later", async () => {
  const first = new WorkspacePersistence(name, new Y.Doc(), () => indexedDB);
  await first.whenSynced;
  const body = "paragraphe de note importée\n".repeat(1500);
  for (let k = 0; k < 40; k++) first.doc.getMap("notes").set(`n${k}`, body); // forty medium records
  await first.flush();
  await first.destroy();

  const doc = new Y.Doc();
  const p = new WorkspacePersistence(name, doc, () => indexedDB);
  // The merge reads the records again, from where loading left off: the connection goes right then.
  const realGetAll = IDBObjectStore.prototype.getAll;
  let cut = false;
  const spy = vi.spyOn(IDBObjectStore.prototype, "getAll").mockImplementation(function (this: IDBObjectStore, ...args) {
    const request = realGetAll.apply(this, args as Parameters<typeof realGetAll>);
    if (args[0] !== undefined && !cut) {
      cut = true;
      forceCloseDatabase(this.transaction.db as unknown as typeof IDBDatabase);
    }
    return request;
  });
  await p.whenSynced;
  await vi.waitFor(() => expect(cut).toBe(true));
  doc.getMap("notes").set("pendant", "la coupure");
  spy.mockRestore();
  await vi.waitFor(() => expect(p.state).toBe("ready"));
  doc.getMap("notes").set("après", "la reprise"); // a merge is due again: at the rest after this write
  await vi.waitFor(async () => expect(await storedRecords()).toBeLessThanOrEqual(2), { interval: 100 });
  await p.flush();
  await p.destroy();
  const notes = (await reloaded()) as Record<string, string>;
  expect(Object.keys(notes).sort()).toEqual([...Array.from({ length: 40 }, (_, k) => `n${k}`), "après", "pendant"].sort());
});

function storedRecords(): Promise<number> {
  return new Promise((ok, fail) => {
    const open = indexedDB.open(name);
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const req = open.result.transaction(["updates"], "readonly").objectStore("updates").count();
      req.onsuccess = () => {
        open.result.close();
        ok(req.result);
      };
      req.onerror = () => fail(req.error);
    };
  });
}
