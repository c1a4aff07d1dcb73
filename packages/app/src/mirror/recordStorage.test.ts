import "fake-indexeddb/auto";
import { forceCloseDatabase } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openAttemptsMs, refusedPauseMs } from "../store/reopeningDatabase";
import { runMirrorPass } from "./pass";
import { openRecordStorage, recordsInDatabase, recordsPlaceKey } from "./recordStorage";
import { mirrorHarness } from "./testing/harness";
import {
  journalFileRecords, loadSyncedDirs, loadSyncedFiles, mirrorDirsKey, mirrorFilesKey, saveMirrorRecords, saveMirrorRecordsInSlices,
  type KeyValueStorage, type MirrorFileRecord,
} from "./records";

const journal = `${mirrorFilesKey}.journal`;

/** Local storage as the page has it: 5 MB of UTF-16 text for the whole origin, a quota error past it. */
function quotaStorage(quota = 5 * 1024 * 1024): Storage & { map: Map<string, string> } {
  const map = new Map<string, string>();
  const used = () => [...map].reduce((n, [k, v]) => n + k.length + v.length, 0);
  return {
    map,
    get length() {
      return map.size;
    },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (k) => map.get(k) ?? null,
    setItem(k, v) {
      if (used() - (map.get(k)?.length ?? 0) + v.length > quota) throw new DOMException("quota", "QuotaExceededError");
      map.set(k, v);
    },
    removeItem: (k) => void map.delete(k),
    clear: () => map.clear(),
  };
}

const records = (n: number) =>
  new Map<string, MirrorFileRecord>(
    Array.from({ length: n }, (_, i) => [`TolvarNotes/Dossier ${i % 40}/Une note au titre assez long ${i}.md`, { h: `${3_000_000_000 - i}:${900 + i}`, m: 1_765_000_000_000 + i, s: 900 + i, n: `note-${i}-abcdefgh` }]),
  );
const dirs = new Map([["tolvarnotes/dossier 0", "TolvarNotes/Dossier 0"]]);
let dbCount = 0;
const freshName = () => `records-test-${dbCount++}`;

afterEach(() => {
  vi.useRealTimers();
});

/** What `p` answers, letting the faked timers run on until it does (a minute of them at most). */
async function whilePassing<T>(p: Promise<T>): Promise<T> {
  let settled = false;
  void p.then(() => (settled = true), () => (settled = true));
  for (let waited = 0; !settled && waited < 60_000; waited += 100) await vi.advanceTimersByTimeAsync(100);
  return p;
}

/** The page's `indexedDB`, keeping each connection it opens (the last one is the one in use). */
function watchedFactory(opened: IDBDatabase[]): IDBFactory {
  return {
    open(...args: Parameters<IDBFactory["open"]>) {
      const r = indexedDB.open(...args);
      r.addEventListener("success", () => opened.push(r.result));
      return r;
    },
  } as IDBFactory;
}

/** Another page opening the database one version up: connections open on it must give way at once. */
function openedOneUp(name: string, version: number): Promise<void> {
  return new Promise<void>((ok, fail) => {
    const other = indexedDB.open(name, version + 1);
    other.onsuccess = () => {
      other.result.close();
      ok();
    };
    other.onerror = () => fail(other.error);
    other.onblocked = () => fail(new Error("the records' connection did not give way to the new version"));
  });
}

describe("records that do not fit in local storage", () => {
  it("go to the page's database, with those an older version left there, and are read back at the next start", async () => {
    const legacy = quotaStorage();
    // What an older version stored: records, a journal slice, and a slice left beyond the journal's count.
    const before = records(20_000);
    expect(saveMirrorRecords(legacy, before, dirs)).toBe(true);
    const imported: [string, MirrorFileRecord][] = [["TolvarNotes/Nouvelle.md", { h: "9:9", m: 5, s: 6, n: "neuve" }]];
    journalFileRecords(legacy, imported);
    legacy.setItem(`${journal}.7`, "{}");
    legacy.setItem("tolvar.autre-réglage", "à garder");

    const name = freshName();
    const failures: (string | null)[] = [];
    const first = openRecordStorage({ indexedDB, legacy, name, onFailure: (t) => failures.push(t) });
    await first.ready;
    expect(loadSyncedFiles(first)).toEqual(new Map([...before, ...imported])); // read back from the old keys
    // 60,000 records: past local storage's quota (local storage alone refuses them)
    const files = new Map([...records(60_000), ...imported]);
    expect(saveMirrorRecords(quotaStorage(), files, dirs)).toBe(false);
    expect(await saveMirrorRecordsInSlices(first, files, dirs, async () => undefined)).toBe(true);
    expect(await first.flush()).toBe(true);
    expect(first.getItem(mirrorFilesKey)!.length).toBeGreaterThan(5 * 1024 * 1024);
    expect([...legacy.map.keys()].sort()).toEqual(["tolvar.autre-réglage", recordsPlaceKey]);
    expect(recordsInDatabase(legacy)).toBe(true);

    const restarted = openRecordStorage({ indexedDB, legacy, name, onFailure: (t) => failures.push(t) });
    await restarted.ready;
    expect(loadSyncedFiles(restarted)).toEqual(files);
    expect(loadSyncedDirs(restarted)).toEqual(dirs);
    expect(restarted.keys().filter((k) => k.startsWith(journal))).toEqual([journal]); // no slice stayed
    expect(failures).toEqual([]);
  });

  it("are found at the next start when local storage, full of other settings, had no room for the mark", async () => {
    const legacy = quotaStorage(2000);
    legacy.setItem("tolvar.autre-réglage", "x".repeat(1990));
    const name = freshName();
    const failures: (string | null)[] = [];
    const first = openRecordStorage({ indexedDB, legacy, name, onFailure: (t) => failures.push(t) });
    await first.ready;
    expect(saveMirrorRecords(first, records(3), dirs)).toBe(true);
    expect(await first.flush()).toBe(true);
    expect(recordsInDatabase(legacy)).toBe(false); // the mark did not fit

    const restarted = openRecordStorage({ indexedDB, legacy, name, onFailure: (t) => failures.push(t) });
    await restarted.ready;
    expect(loadSyncedFiles(restarted)).toEqual(records(3));
    expect(failures).toEqual([]);
  });

  it("a start after the records outgrew local storage reads no file again", async () => {
    const legacy = quotaStorage(2000);
    const h = mirrorHarness();
    for (let i = 0; i < 30; i++) h.store.createNote({ title: `Note ${i}`, content: `texte ${i}` });
    const name = freshName();
    const storage = openRecordStorage({ indexedDB, legacy, name, onFailure: () => undefined });
    await storage.ready;
    await runMirrorPass({ fs: h.fs, store: h.store, state: h.state, storage });
    expect(await storage.flush()).toBe(true);

    const next = openRecordStorage({ indexedDB, legacy, name, onFailure: () => undefined });
    await next.ready;
    const state = { files: loadSyncedFiles(next), dirs: loadSyncedDirs(next), foldCase: null };
    expect(state.files.size).toBe(30);
    h.fs.resetCalls();
    await runMirrorPass({ fs: h.fs, store: h.store, state, storage: next });
    expect(h.fs.calls.readTextFile).toBe(0);
    expect(h.fs.calls.writeTextFiles).toBe(0);
  });

  it("while they fit they stay in local storage, where older versions and tools read them", async () => {
    const legacy = quotaStorage();
    const storage = openRecordStorage({ indexedDB, legacy, name: freshName(), onFailure: () => undefined });
    await storage.ready;
    expect(saveMirrorRecords(storage, records(10), dirs)).toBe(true);
    expect(await storage.flush()).toBe(true);
    expect(loadSyncedFiles(legacy)).toEqual(records(10));
    expect(legacy.getItem(recordsPlaceKey)).toBeNull();
    expect(recordsInDatabase(legacy)).toBe(false);
  });

  it("a failure to store them is told in French, the records kept in memory and stored once it passes", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const legacy = quotaStorage(200);
    const failures: (string | null)[] = [];
    const available: { factory?: IDBFactory } = {};
    const factory = { open: (...a: Parameters<IDBFactory["open"]>) => (available.factory ?? failingFactory).open(...a) } as IDBFactory;
    const storage = openRecordStorage({ indexedDB: factory, fresh: () => factory, legacy, name: freshName(), onFailure: (t) => failures.push(t) });
    const start = performance.now();
    await whilePassing(storage.ready); // tried a few times first, as while a storage process starts
    expect(performance.now() - start).toBeGreaterThanOrEqual(openAttemptsMs);
    expect(saveMirrorRecords(storage, records(10), dirs)).toBe(true);
    expect(await whilePassing(storage.flush())).toBe(false);
    expect([...new Set(failures)]).toEqual([
      "Les repères du miroir Markdown n'ont pas pu être enregistrés (la base de données de la page est indisponible). Ils restent en mémoire et seront réessayés ; s'ils manquent au prochain démarrage, tout le dossier Documents/TolvarNotes sera relu.",
    ]);
    expect(loadSyncedFiles(storage)).toEqual(records(10));
    // the database back: the next change past the storage's pause stores everything still waiting, and the notice goes
    available.factory = indexedDB;
    await vi.advanceTimersByTimeAsync(refusedPauseMs);
    storage.setItem(mirrorDirsKey, "{}");
    expect(await whilePassing(storage.flush())).toBe(true);
    expect(failures.at(-1)).toBeNull();
    expect(legacy.getItem(recordsPlaceKey)).toBe("database");
  });
});

describe("records in the page's database", () => {
  it("a database of their name that another opener made without their store is opened one version up, and takes them", async () => {
    const name = freshName();
    await new Promise<void>((ok, fail) => {
      const probe = indexedDB.open(name, 3);
      probe.onsuccess = () => {
        probe.result.close();
        ok();
      };
      probe.onerror = () => fail(probe.error);
    });
    const failures: (string | null)[] = [];
    const storage = openRecordStorage({ indexedDB, legacy: null, name, onFailure: (t) => failures.push(t) });
    await storage.ready;
    expect(saveMirrorRecords(storage, records(2), dirs)).toBe(true);
    expect(await storage.flush()).toBe(true);
    const restarted = openRecordStorage({ indexedDB, legacy: null, name, onFailure: (t) => failures.push(t) });
    await restarted.ready;
    expect([loadSyncedFiles(restarted), failures]).toEqual([records(2), []]);
  });

  it.each([
    ["the connection closed under them (the storage process ended)", (db: IDBDatabase) => forceCloseDatabase(db as unknown as typeof IDBDatabase)],
    ["another page opening the database one version up", (db: IDBDatabase) => openedOneUp(db.name, db.version)],
  ])("survive %s: stored through a new connection, and read back at the next start", async (_, loseIt) => {
    const name = freshName();
    const opened: IDBDatabase[] = [];
    const failures: (string | null)[] = [];
    const factory = watchedFactory(opened);
    const open = () => openRecordStorage({ indexedDB: factory, fresh: () => factory, legacy: null, name, onFailure: (t) => failures.push(t) });
    const storage = open();
    await storage.ready;
    expect(saveMirrorRecords(storage, records(3), dirs)).toBe(true);
    expect(await storage.flush()).toBe(true);

    await loseIt(opened.at(-1)!);
    const more = new Map([...records(3), ["TolvarNotes/Après la coupure.md", { h: "7:7", m: 8, s: 9, n: "après" }] as const]);
    expect(saveMirrorRecords(storage, more, dirs)).toBe(true);
    expect(await storage.flush()).toBe(true);
    expect([failures, opened.length]).toEqual([[], 2]);

    const restarted = open();
    await restarted.ready;
    expect(loadSyncedFiles(restarted)).toEqual(more);
    expect(loadSyncedDirs(restarted)).toEqual(dirs);
  });
});

/** A database that cannot be opened. */
const failingFactory = {
  open: () => {
    const r = {} as IDBOpenDBRequest & { error: Error };
    Object.defineProperty(r, "error", { value: new Error("la base de données de la page est indisponible") });
    setTimeout(() => r.onerror?.(new Event("error")));
    return r;
  },
} as unknown as IDBFactory;

describe("the journal's slices", () => {
  it("go once a full save replaces them, stale ones an older version left included", () => {
    const map = new Map<string, string>();
    const storage: KeyValueStorage = {
      getItem: (k) => map.get(k) ?? null,
      setItem: (k, v) => void map.set(k, v),
      removeItem: (k) => void map.delete(k),
      keys: () => [...map.keys()],
    };
    map.set(`${journal}.41`, "{}"); // left by an older version after its counter went back to 0
    for (let i = 0; i < 3; i++) journalFileRecords(storage, [[`TolvarNotes/N${i}.md`, { h: `${i}:1`, m: i, s: 1 }]]);
    const all = loadSyncedFiles(storage);
    expect(all.size).toBe(3);
    expect(saveMirrorRecords(storage, all, dirs)).toBe(true);
    expect([...map.keys()].filter((k) => k.startsWith(journal))).toEqual([journal]);
    expect(loadSyncedFiles(storage)).toEqual(all);

    // without a list of keys, the slices the journal counts still go
    const plain = new Map<string, string>();
    const counted: KeyValueStorage = { getItem: (k) => plain.get(k) ?? null, setItem: (k, v) => void plain.set(k, v), removeItem: (k) => void plain.delete(k) };
    journalFileRecords(counted, [["TolvarNotes/A.md", { h: "1:1", m: 1, s: 1 }]]);
    saveMirrorRecords(counted, loadSyncedFiles(counted), dirs);
    expect([...plain.keys()].sort()).toEqual([mirrorFilesKey, journal, mirrorDirsKey].sort());
  });
});
