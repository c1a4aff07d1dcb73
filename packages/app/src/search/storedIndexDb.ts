// The search worker's own database, holding the last word index it built, so that a restart answers from it
// instead of indexing every note again. Apart from the workspace's: it holds nothing the user wrote that the
// workspace does not, and can be dropped at any time.

export const storedIndexDbName = "tolvar-search-index";
const storeName = "index";
const key = "words";

/** Where a word index is kept between sessions. */
export interface IndexStore {
  /** The stored record, or undefined when there is none (or it cannot be read). */
  load(): Promise<unknown>;
  /**
   * Calls `give` with the function that writes a record: a record handed to it is copied at once, so `give` may
   * hand over the live index. Resolves once it is stored; rejects when it could not be.
   */
  save(give: (put: (record: unknown) => void) => void): Promise<void>;
  /** Forgets the stored record. */
  drop(): Promise<void>;
}

const done = (request: IDBRequest | IDBTransaction) =>
  new Promise<void>((resolve, reject) => {
    if ("oncomplete" in request) {
      request.oncomplete = () => resolve();
      request.onabort = request.onerror = () => reject(request.error ?? new Error("écriture interrompue"));
    } else {
      request.onsuccess = () => resolve();
      request.onerror = () => reject(request.error);
    }
  });

/** The store in `factory`'s database (the worker's `indexedDB`); one connection, opened at first use. */
export function indexedDbIndexStore(factory: IDBFactory): IndexStore {
  let connection: Promise<IDBDatabase> | null = null;
  const open = () =>
    (connection ??= new Promise<IDBDatabase>((resolve, reject) => {
      const request = factory.open(storedIndexDbName, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(storeName);
      request.onsuccess = () => {
        const db = request.result;
        // Another page upgrading or deleting the database: let it, and open again at the next use.
        db.onversionchange = () => {
          db.close();
          connection = null;
        };
        resolve(db);
      };
      request.onerror = () => {
        connection = null;
        reject(request.error);
      };
      request.onblocked = () => {
        connection = null;
        reject(new Error("base de l’index de recherche bloquée"));
      };
    }));
  return {
    async load() {
      const db = await open();
      const request = db.transaction(storeName, "readonly").objectStore(storeName).get(key);
      await done(request);
      return request.result as unknown;
    },
    async save(give) {
      const db = await open();
      const transaction = db.transaction(storeName, "readwrite");
      const store = transaction.objectStore(storeName);
      try {
        give((record) => store.put(record, key));
      } catch (error) {
        transaction.abort();
        throw error;
      }
      await done(transaction);
    },
    async drop() {
      const db = await open();
      const transaction = db.transaction(storeName, "readwrite");
      transaction.objectStore(storeName).delete(key);
      await done(transaction);
    },
  };
}
