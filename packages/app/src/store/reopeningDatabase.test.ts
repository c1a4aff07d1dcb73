import { IDBFactory } from "fake-indexeddb";
import { forceCloseDatabase } from "fake-indexeddb";
import { afterEach, describe, expect, test, vi } from "vitest";
import { frameFactory } from "../testing/frameFactory";
import { openAttemptsMs, ReopeningDatabase, refusedPauseMs, type DatabaseLayout } from "./reopeningDatabase";
import { workspaceLayout } from "./workspaceDatabase";

const historyLike: DatabaseLayout = {
  name: "tolvar-history",
  version: 1,
  upgrade(db) {
    db.createObjectStore("snapshots", { keyPath: "key", autoIncrement: true });
  },
};

/** A connection whose page's own `indexedDB` and new frames' both open through `counts`. */
function connectionOver(layout: DatabaseLayout, counts: { refusals: number; opens: number }, factory = new IDBFactory()) {
  const opens = frameFactory(counts, factory);
  const frames = { opens: 0 };
  const db = new ReopeningDatabase(layout, {
    own: () => opens,
    fresh: () => {
      frames.opens++;
      return opens;
    },
  });
  return { db, frames };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("one reopening connection, for the workspace and the history alike", () => {
  test.each([
    ["the wall clock set back an hour", -3_600_000],
    ["the wall clock set forward a day", 86_400_000],
    ["the wall clock left alone", 0],
  ])("a storage that refused is refused at once for a pause, then tried again: %s", async (_, wallStep) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
    const counts = { refusals: Infinity, opens: 0 };
    const { db } = connectionOver(historyLike, counts);
    const first = db.open();
    first.catch(() => {});
    await vi.advanceTimersByTimeAsync(openAttemptsMs);
    await expect(first).rejects.toThrow();
    const tried = counts.opens;
    expect(tried).toBeGreaterThan(1);

    vi.setSystemTime(Date.now() + wallStep);
    counts.refusals = 0; // the storage is back, but nobody asks it during the pause
    await expect(db.open()).rejects.toThrow();
    expect(counts.opens).toBe(tried);
    expect(db.refusedForMs()).toBeGreaterThan(0);

    vi.advanceTimersByTime(refusedPauseMs);
    expect(db.refusedForMs()).toBe(0);
    await expect(db.open()).resolves.toBeDefined();
    expect(counts.opens).toBe(tried + 1);
  });

  test("an owner that decides itself when to try is not held by the pause", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
    const counts = { refusals: Infinity, opens: 0 };
    const { db } = connectionOver(historyLike, counts);
    const first = db.open();
    first.catch(() => {});
    await vi.advanceTimersByTimeAsync(openAttemptsMs);
    await expect(first).rejects.toThrow();
    counts.refusals = 0;
    await expect(db.openNow()).resolves.toBeDefined();
  });

  test("a connection closed under it is let go, its owner told, and the next use opens through a new frame", async () => {
    const { db, frames } = connectionOver(historyLike, { refusals: 0, opens: 0 });
    const lost: IDBDatabase[] = [];
    db.onLost((c) => lost.push(c));
    const first = await db.open();
    expect(frames.opens).toBe(0);
    forceCloseDatabase(first as unknown as typeof IDBDatabase);
    expect([lost, db.db]).toEqual([[first], null]);
    const second = await db.open();
    expect(second).not.toBe(first);
    expect(frames.opens).toBe(1);
    expect(await db.open()).toBe(second); // kept while it works
  });

  test("another page opening it at a new version is given way, and the connection opened again at that version", async () => {
    const factory = new IDBFactory();
    const { db } = connectionOver(workspaceLayout("tolvar-notes-workspace"), { refusals: 0, opens: 0 }, factory);
    const lost: number[] = [];
    db.onLost((c) => lost.push(c.version));
    const first = await db.open();
    await new Promise<void>((ok, fail) => {
      const other = factory.open("tolvar-notes-workspace", first.version + 1);
      other.onsuccess = () => {
        other.result.close();
        ok();
      };
      other.onerror = () => fail(other.error);
    });
    expect(lost).toEqual([first.version]);
    expect((await db.open()).version).toBe(first.version + 1);
  });

  test("a workspace database another script made without its stores gets them, one version up", async () => {
    const factory = new IDBFactory();
    await new Promise<void>((ok) => {
      const probe = factory.open("tolvar-notes-workspace");
      probe.onsuccess = () => {
        probe.result.close();
        ok();
      };
    });
    const { db } = connectionOver(workspaceLayout("tolvar-notes-workspace"), { refusals: 0, opens: 0 }, factory);
    const opened = await db.open();
    expect([opened.version, [...opened.objectStoreNames].sort()]).toEqual([2, ["custom", "updates"]]);
  });

  test("a request that fails for its own data is not tried again; one that fails with the connection is, once", async () => {
    const { db, frames } = connectionOver(historyLike, { refusals: 0, opens: 0 });
    let calls = 0;
    const quota = () => Promise.reject(new DOMException("full", "QuotaExceededError"));
    await expect(db.run(async () => (calls++, quota()))).rejects.toThrow("full");
    expect([calls, frames.opens]).toEqual([1, 0]);
    const answers = [() => Promise.reject(new DOMException("closing", "InvalidStateError")), () => Promise.resolve("ok")];
    await expect(db.run(() => answers.shift()!())).resolves.toBe("ok");
    expect(frames.opens).toBe(1);
  });
});
