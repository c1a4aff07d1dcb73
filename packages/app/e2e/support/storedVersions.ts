/**
 * Run inside the page: the texts of the versions stored in the history database, newest first, of one
 * note or (`noteId` null) of every note; none when the page never made the database. Self-contained, as
 * it is sent to the page as source.
 */
export function readStoredVersions(noteId: string | null): Promise<string[]> {
  return new Promise<string[]>((done, fail) => {
    const open = indexedDB.open("tolvar-history");
    // Not there yet: leave its creation to the page, which makes its store while creating it.
    let absent = false;
    open.onupgradeneeded = () => {
      absent = true;
      open.transaction!.abort();
    };
    open.onerror = () => (absent ? done([]) : fail(open.error));
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains("snapshots")) return done([]);
      const store = db.transaction("snapshots").objectStore("snapshots");
      const get = noteId === null ? store.getAll() : store.index("noteId").getAll(noteId);
      get.onsuccess = () => {
        db.close();
        const rows = get.result as { key: number; ts: number; content: string }[];
        done(rows.sort((a, b) => b.ts - a.ts || b.key - a.key).map((r) => r.content));
      };
      get.onerror = () => fail(get.error);
    };
  });
}
