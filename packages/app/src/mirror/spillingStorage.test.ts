import { describe, expect, it } from "vitest";
import { loadSyncedFiles, saveMirrorRecords, type MirrorFileRecord } from "./records";
import { createSpillingStorage, type LocalStorageLike, type SpillBackend } from "./spillingStorage";

/** Local storage with the web view's kind of quota: a write past `quota` characters in all is refused. */
function quotaStorage(quota: number): LocalStorageLike & { size(): number } {
  const values = new Map<string, string>();
  const size = () => [...values].reduce((n, [k, v]) => n + k.length + v.length, 0);
  return {
    getItem: (key) => values.get(key) ?? null,
    setItem(key, value) {
      const others = size() - (values.has(key) ? key.length + values.get(key)!.length : 0);
      if (others + key.length + value.length > quota) throw new DOMException("quota", "QuotaExceededError");
      values.set(key, value);
    },
    removeItem: (key) => void values.delete(key),
    size,
  };
}

/** A backend whose writes land at once; `fails` makes its load refuse. */
function memoryBackend(fails = false): SpillBackend & { values: Map<string, string> } {
  const values = new Map<string, string>();
  return {
    values,
    load: () => (fails ? Promise.reject(new Error("no database")) : Promise.resolve(new Map(values))),
    put: (key, value) => void values.set(key, value),
    delete: (key) => void values.delete(key),
  };
}

const records = (n: number) =>
  new Map<string, MirrorFileRecord>(
    Array.from({ length: n }, (_, i) => [`TolvarNotes/dossier ${i % 40}/note numéro ${i}.md`, { h: `h${i}`, m: 1_700_000_000_000 + i, s: 2000 + i, n: `id-${i}` }]),
  );

describe("the mirror's records beyond local storage's quota", () => {
  it("are read back whole by the next session, from local storage or the database, whichever took them", async () => {
    for (const [files, spills] of [
      [50, false],
      [3000, true],
    ] as const) {
      const local = quotaStorage(100_000);
      const backend = memoryBackend();
      const first = createSpillingStorage(local, backend);
      await first.ready;
      const written = records(files);
      saveMirrorRecords(first, written, new Map([["TolvarNotes/dossier 1", "TolvarNotes/dossier 1"]]));
      expect(backend.values.size > 0).toBe(spills);
      expect(local.size()).toBeLessThanOrEqual(100_000);

      const next = createSpillingStorage(local, backend);
      await next.ready;
      expect(loadSyncedFiles(next)).toEqual(written);
    }
  });

  it("reads the newer value when local storage took a key again after it spilled", async () => {
    const local = quotaStorage(1000);
    const backend = memoryBackend();
    const first = createSpillingStorage(local, backend);
    await first.ready;
    first.setItem("k", "x".repeat(2000));
    expect(local.getItem("k")).toBeNull();
    expect(first.getItem("k")).toBe("x".repeat(2000));
    // The backend's removal is lost (the page closed first): local storage's value still wins, and the
    // next session drops the stale one.
    backend.delete = () => {};
    first.setItem("k", "short");
    expect(first.getItem("k")).toBe("short");
    const next = createSpillingStorage(local, memoryBackendFrom(backend.values));
    await next.ready;
    expect(next.getItem("k")).toBe("short");
  });

  it("keeps working from local storage alone when the database cannot be read", async () => {
    const local = quotaStorage(1000);
    const storage = createSpillingStorage(local, memoryBackend(true));
    await storage.ready;
    storage.setItem("a", "1");
    expect(storage.getItem("a")).toBe("1");
    storage.setItem("b", "y".repeat(5000)); // refused there: kept for the session
    expect(storage.getItem("b")).toBe("y".repeat(5000));
  });
});

function memoryBackendFrom(values: Map<string, string>): SpillBackend {
  const backend = memoryBackend();
  for (const [k, v] of values) backend.values.set(k, v);
  return backend;
}
