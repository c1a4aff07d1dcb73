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
