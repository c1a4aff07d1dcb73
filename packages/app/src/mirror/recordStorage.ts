/**
 * Where the mirror's records live between sessions. Local storage holds them while they fit, as before;
 * its quota (5 MB for the whole page) holds those of a few thousand notes, and past it nothing was stored
 * and every start read the whole folder again. When a record no longer fits, all of them move to the page's
 * database (IndexedDB), whose room grows with the disk, and a mark in local storage says so: later starts
 * read them from there. The records are held in memory; the database is written behind each change,
 * through a connection that comes back after the storage process ended (see reopeningDatabase.ts).
 */
import { ReopeningDatabase, type DatabaseLayout } from "../store/reopeningDatabase";
import { freshIndexedDB } from "../store/storageFrames";
import type { KeyValueStorage } from "./records";
import { mirrorDirsKey, mirrorFilesKey } from "./records";

const storeName = "entries";
/** The mark, in local storage, that the records are in the page's database. */
export const recordsPlaceKey = "tolvar.mirror.place";
const inDatabase = "database";

/**
 * Whether the records moved to the page's database: they do only once they outgrow local storage, so
 * the folder then held thousands of notes' files. Read without opening the database (a start decides
 * with it whether the workspace existed before).
 */
export function recordsInDatabase(legacy: Pick<Storage, "getItem"> | null): boolean {
  return legacy?.getItem(recordsPlaceKey) === inDatabase;
}
/** A failed write is tried again after this long (ms), so records left unstored get stored without a pass. */
const retryMs = 30_000;

/** Whether a local storage key is one of the mirror's records (journal slices, stale ones too, included). */
export function isRecordKey(key: string): boolean {
  return key === mirrorFilesKey || key === mirrorDirsKey || key.startsWith(`${mirrorFilesKey}.journal`);
}

export interface RecordStorage extends KeyValueStorage {
  removeItem(key: string): void;
  keys(): string[];
  /** Settles once everything set so far is stored: true, or false when storing failed (told through onFailure). */
  flush(): Promise<boolean>;
  /** Settles once the records are read. */
  ready: Promise<void>;
}

export interface RecordStorageOptions {
  indexedDB: IDBFactory | undefined;
  /** Where the database is opened again once its connection was lost; by default a new frame's `indexedDB`. */
  fresh?: (database: string) => IDBFactory;
  /** local storage; null: the database only */
  legacy: Storage | null;
  name?: string;
  /** A French text when storing failed; null once a write succeeds again. */
  onFailure: (text: string | null) => void;
}

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

/** One store of records by key; a database of this name without it (made by another opener) is opened one version up. */
function recordsLayout(name: string): DatabaseLayout {
  return {
    name,
    stores: [storeName],
    upgrade(db) {
      if (!db.objectStoreNames.contains(storeName)) db.createObjectStore(storeName);
    },
  };
}

/** Settles once the transaction has committed; rejects when it is refused. */
function committed(tx: IDBTransaction): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error ?? new Error("transaction abandonnée"));
  });
}

function reason(e: unknown): string {
  if (e instanceof DOMException && e.name === "QuotaExceededError") return "l'espace de stockage de la page est plein";
  return e instanceof Error ? e.message : String(e);
}

export function failureText(e: unknown): string {
  return `Les repères du miroir Markdown n'ont pas pu être enregistrés (${reason(e)}). Ils restent en mémoire et seront réessayés ; s'ils manquent au prochain démarrage, tout le dossier Documents/TolvarNotes sera relu.`;
}

export function openRecordStorage(options: RecordStorageOptions): RecordStorage {
  const { legacy, onFailure } = options;
  const memory = new Map<string, string>();
  /** key → text to store in the database, or null to delete there */
  const dirty = new Map<string, string | null>();
  let useDatabase = legacy === null;
  const factory = options.indexedDB;
  const database = factory
    ? new ReopeningDatabase(recordsLayout(options.name ?? "tolvar-mirror-records"), { own: () => factory, fresh: options.fresh ?? freshIndexedDB })
    : null;
  let failing = false;
  let retry: ReturnType<typeof setTimeout> | null = null;
  let chain: Promise<boolean> = Promise.resolve(true);

  /** Runs `work` on the database, once more on a new connection when the one it ran on was lost. */
  const run = <T>(work: (db: IDBDatabase) => Promise<T>): Promise<T> =>
    database ? database.run(work) : Promise.reject(new Error("pas de base de données dans cette page"));

  const legacyKeys = (): string[] => {
    if (!legacy) return [];
    const out: string[] = [];
    for (let i = 0; i < legacy.length; i++) {
      const k = legacy.key(i);
      if (k !== null && isRecordKey(k)) out.push(k);
    }
    return out;
  };

  /** Stores the batch in one transaction: safe to make again, a refused one having stored nothing. */
  function write(batch: Map<string, string | null>): Promise<void> {
    return run((db) => {
      const tx = db.transaction(storeName, "readwrite");
      const entries = tx.objectStore(storeName);
      for (const [k, v] of batch) {
        if (v === null) entries.delete(k);
        else entries.put(v, k);
      }
      return committed(tx);
    });
  }

  function flush(): Promise<boolean> {
    chain = chain.then(async () => {
      if (!useDatabase || dirty.size === 0) return !failing;
      const batch = new Map(dirty);
      dirty.clear();
      try {
        await write(batch);
        if (legacy && legacy.getItem(recordsPlaceKey) !== inDatabase) markInDatabase(legacy);
        if (failing) onFailure(null);
        failing = false;
        return true;
      } catch (e) {
        // Kept to be stored with the next change, or by the retry; newer values set meanwhile win.
        for (const [k, v] of batch) if (!dirty.has(k)) dirty.set(k, v);
        failing = true;
        onFailure(failureText(e));
        retry ??= setTimeout(() => {
          retry = null;
          void flush();
        }, retryMs);
        return false;
      }
    });
    return chain;
  }

  /**
   * Stored there in full: from now on the records are read from the database. Local storage's copies go
   * first, since it is full when this happens and the mark needs their room; should the mark still not
   * fit, a start that finds no records here looks in the database.
   */
  function markInDatabase(place: Storage): void {
    for (const k of legacyKeys()) place.removeItem(k);
    try {
      place.setItem(recordsPlaceKey, inDatabase);
    } catch {
      // the records are stored; only the shortcut to them is missing
    }
  }

  /** Every record stored in the database, read into memory; how many there were. */
  async function readDatabase(): Promise<number> {
    const [keys, values] = await run((db) => {
      const entries = db.transaction(storeName, "readonly").objectStore(storeName);
      return Promise.all([request(entries.getAllKeys()), request(entries.getAll())]);
    });
    keys.forEach((k, i) => memory.set(String(k), String(values[i])));
    return keys.length;
  }

  /** Local storage refused a record: every record moves to the database. */
  function moveToDatabase(): void {
    useDatabase = true;
    for (const [k, v] of memory) dirty.set(k, v);
    void flush();
  }

  async function load(): Promise<void> {
    if (legacy && legacy.getItem(recordsPlaceKey) !== inDatabase) {
      const here = legacyKeys();
      for (const k of here) memory.set(k, legacy.getItem(k) ?? "");
      if (here.length > 0) return;
      // None here: those of a session whose mark did not fit are in the database, if anywhere.
      useDatabase = await readDatabase().then((n) => n > 0, () => false);
      return;
    }
    useDatabase = true;
    try {
      await readDatabase();
      // Left by a session that stopped between storing them there and clearing them here.
      if (legacy) for (const k of legacyKeys()) legacy.removeItem(k);
    } catch (e) {
      failing = true;
      onFailure(failureText(e));
    }
  }

  const ready = load().catch((e: unknown) => {
    // whatever went wrong, the mirror starts with what memory holds, and the user is told
    failing = true;
    onFailure(failureText(e));
  });

  return {
    ready,
    flush,
    getItem: (k) => memory.get(k) ?? null,
    setItem: (k, v) => {
      memory.set(k, v);
      if (!useDatabase) {
        try {
          legacy!.setItem(k, v);
          return;
        } catch {
          moveToDatabase();
          return;
        }
      }
      dirty.set(k, v);
      void flush();
    },
    removeItem: (k) => {
      if (!memory.delete(k)) return;
      if (!useDatabase) {
        legacy!.removeItem(k);
        return;
      }
      dirty.set(k, null);
      void flush();
    },
    keys: () => [...memory.keys()],
  };
}
