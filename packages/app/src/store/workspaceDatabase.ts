/**
 * Opening the workspace database, and waiting for its writes. Once the storage process has ended it is
 * opened again through a new frame's `indexedDB` (see storageFrames.ts).
 */

const stores = ["updates", "custom"];

/** Opens (creating on first use) the database in y-indexeddb's layout through `factory`. */
export async function openDatabase(name: string, factory?: IDBFactory): Promise<IDBDatabase> {
  const db = await openAt(name, factory);
  if (stores.every((store) => db.objectStoreNames.contains(store))) return db;
  // A database of that name without the stores: another script opened it first (and so made it, empty)
  // before the page ever did. Nothing could be stored in it; one version up creates them.
  const version = db.version + 1;
  db.close();
  return openAt(name, factory, version);
}

function openAt(name: string, factory?: IDBFactory, version?: number): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    try {
      // Looked up here, inside the try: where there is no indexedDB at all, opening fails like any refusal.
      const req = (factory ?? indexedDB).open(name, version);
      req.onupgradeneeded = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains("updates")) db.createObjectStore("updates", { autoIncrement: true });
        if (!db.objectStoreNames.contains("custom")) db.createObjectStore("custom");
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    } catch (e) {
      reject(e);
    }
  });
}

/** Resolves once a read-write transaction issued now (hence after every earlier one) has settled. */
export function barrier(db: IDBDatabase): Promise<void> {
  return new Promise<void>((done) => {
    try {
      const tx = db.transaction(["updates"], "readwrite");
      tx.objectStore("updates").count();
      tx.oncomplete = tx.onabort = tx.onerror = () => done();
    } catch {
      done(); // a database closed meanwhile takes no barrier; what it held was handed over already
    }
  });
}

