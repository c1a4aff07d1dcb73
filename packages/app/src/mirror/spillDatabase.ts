import type { SpillBackend } from "./spillingStorage";

const storeName = "values";

function open(name: string, factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = factory.open(name, 1);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(storeName)) req.result.createObjectStore(storeName);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

/**
 * A spill backend in an IndexedDB database of its own: one text per key. Writes are issued in order on one
 * connection, so they land in the order made; a failed write only costs the next session a re-read.
 */
export function indexedDbSpill(name: string, factory: IDBFactory | undefined = globalThis.indexedDB): SpillBackend {
  const db: Promise<IDBDatabase | null> = factory ? open(name, factory).catch(() => null) : Promise.resolve(null);
  const write = (act: (store: IDBObjectStore) => void) => {
    void db.then((d) => {
      if (!d) return;
      try {
        act(d.transaction(storeName, "readwrite").objectStore(storeName));
      } catch {
        // closed or refused: the value stays in memory for this session
      }
    });
  };
  return {
    load: async () => {
      const d = await db;
      if (!d) return new Map();
      return new Promise((resolve, reject) => {
        const values = new Map<string, string>();
        const req = d.transaction(storeName, "readonly").objectStore(storeName).openCursor();
        req.onsuccess = () => {
          const cursor = req.result;
          if (!cursor) return resolve(values);
          if (typeof cursor.value === "string") values.set(String(cursor.key), cursor.value);
          cursor.continue();
        };
        req.onerror = () => reject(req.error);
      });
    },
    put: (key, value) => write((store) => void store.put(value, key)),
    delete: (key) => write((store) => void store.delete(key)),
  };
}
