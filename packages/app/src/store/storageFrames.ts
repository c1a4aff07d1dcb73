/**
 * A fresh way to reach the storage process once the one a database was opened through has ended.
 *
 * In WebKit a page's `indexedDB` is bound for the document's life to the storage (network) process it
 * first talked to: once that process ends, every later open in the same document fails ("Connection to
 * Indexed Database server lost"), though a new storage process is running. A new document talks to the
 * new process: a blank frame of the page's own origin gives one without reloading the page, so edits
 * held in memory meanwhile are written through it and nothing is lost.
 *
 * Each database has a frame of its own: giving one database a new frame removes only that database's
 * previous frame (whose connection was the one lost), never the frame another database is open through.
 */

const frames = new Map<string, HTMLIFrameElement>();

/**
 * An `indexedDB` from a new blank frame of the page's origin, for opening `database` again. Where frames
 * give none (a test environment), the page's own.
 */
export function freshIndexedDB(database: string): IDBFactory {
  if (typeof document === "undefined" || !document.body) return indexedDB;
  const next = document.createElement("iframe");
  next.hidden = true;
  next.setAttribute("aria-hidden", "true");
  next.tabIndex = -1;
  next.className = "storage-frame";
  next.dataset.database = database;
  document.body.append(next);
  const factory = next.contentWindow?.indexedDB;
  if (!factory) {
    next.remove();
    return indexedDB;
  }
  frames.get(database)?.remove();
  frames.set(database, next);
  return factory;
}
