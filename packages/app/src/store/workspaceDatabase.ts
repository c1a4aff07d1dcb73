/**
 * Opening the workspace database, and a fresh way to open it once the storage process has ended.
 *
 * In WebKit a page's `indexedDB` is bound for the document's life to the storage (network) process it
 * first talked to: once that process ends, every later open in the same document fails ("Connection to
 * Indexed Database server lost"), though a new storage process is running. A new document talks to the
 * new process: a blank frame of the page's own origin gives one without reloading the page, so edits
 * held in memory meanwhile are written through it and nothing is lost.
 */

/** Opens (creating on first use) the database in y-indexeddb's layout through `factory`. */
export function openDatabase(name: string, factory?: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    try {
      // Looked up here, inside the try: where there is no indexedDB at all, opening fails like any refusal.
      const req = (factory ?? indexedDB).open(name);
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

let frame: HTMLIFrameElement | null = null;

/**
 * An `indexedDB` from a new blank frame of the page's origin. The frame given before is removed: its
 * connection was the one that was lost. Where frames give none (a test environment), the page's own.
 */
export function freshIndexedDB(): IDBFactory {
  if (typeof document === "undefined" || !document.body) return indexedDB;
  const next = document.createElement("iframe");
  next.hidden = true;
  next.setAttribute("aria-hidden", "true");
  next.tabIndex = -1;
  next.className = "storage-frame";
  document.body.append(next);
  const factory = next.contentWindow?.indexedDB;
  if (!factory) {
    next.remove();
    return indexedDB;
  }
  frame?.remove();
  frame = next;
  return factory;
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

