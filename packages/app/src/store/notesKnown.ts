/**
 * When the page may act on what the workspace holds (seed a first run, drop tabs of missing notes): once
 * the stored notes are loaded, or sooner, once the browser has said that no workspace database exists
 * at all. Opening the database creates it on a first start, which takes the storage process a good
 * half-second on a busy machine; asking which databases exist answers in a few milliseconds. Notes made
 * meanwhile are in the document, and loading stores them first.
 */

/** "none-stored": no database existed before this page; "loaded": the stored notes are in (or failed). */
export type NotesKnown = "none-stored" | "loaded";

type Listed = readonly { name?: string }[];

/** Whether the listed databases include `name`. */
export function listsDatabase(listed: Listed, name: string): boolean {
  return listed.some((db) => db.name === name);
}

/**
 * Asks whether the database `name` exists, before this page opens (and so creates) it: true or false, or
 * null where the browser cannot tell.
 */
export function askDatabaseExists(name: string, factory: IDBFactory | undefined): Promise<boolean | null> {
  try {
    if (!factory || typeof factory.databases !== "function") return Promise.resolve(null);
    return factory.databases().then(
      (listed) => listsDatabase(listed, name),
      () => null,
    );
  } catch {
    return Promise.resolve(null);
  }
}

/** Resolves at the first of: `existed` answers false ("none-stored"), or `loaded` settles ("loaded"). */
export function whenNotesKnown(existed: Promise<boolean | null>, loaded: Promise<unknown>): Promise<NotesKnown> {
  return new Promise((resolve) => {
    const settle = () => resolve("loaded");
    loaded.then(settle, settle);
    existed.then(
      (exists) => {
        if (exists === false) resolve("none-stored");
      },
      () => {},
    );
  });
}
