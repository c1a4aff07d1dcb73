import type { KeyValueStorage } from "./records";

/** Where values that local storage refused are kept instead: loaded once, then written behind. */
export interface SpillBackend {
  load(): Promise<Map<string, string>>;
  put(key: string, value: string): void;
  delete(key: string): void;
}

/** Local storage as the mirror uses it, plus the removal that frees a refused value's place. */
export type LocalStorageLike = KeyValueStorage & Pick<Storage, "removeItem">;

export interface SpillingStorage extends KeyValueStorage {
  /** Settles once the values kept elsewhere are loaded (or could not be): read nothing before. */
  readonly ready: Promise<void>;
}

/**
 * Local storage whose refusals spill into another store. The web view's local storage holds about 5 MB per
 * page, and the mirror's records of tens of thousands of files are larger: refused, they were lost, and every
 * start read every file again. A refused value goes to the backend and its key leaves local storage; a value
 * local storage takes later replaces it there. So a key present in local storage always holds the newer
 * value, whatever the backend still has (its writes land later).
 */
export function createSpillingStorage(local: LocalStorageLike, backend: SpillBackend): SpillingStorage {
  let spilled = new Map<string, string>();
  const ready = backend.load().then(
    (loaded) => {
      for (const key of [...loaded.keys()]) {
        if (local.getItem(key) === null) continue;
        loaded.delete(key); // written to local storage after it spilled: the local value is newer
        backend.delete(key);
      }
      spilled = loaded;
    },
    () => undefined, // nothing kept elsewhere can be read: local storage alone, as before
  );
  return {
    ready,
    getItem(key) {
      return local.getItem(key) ?? spilled.get(key) ?? null;
    },
    setItem(key, value) {
      try {
        local.setItem(key, value);
      } catch {
        try {
          local.removeItem(key); // its older value would be read in place of this one
        } catch {
          // nothing held there either way
        }
        spilled.set(key, value);
        backend.put(key, value);
        return;
      }
      if (spilled.delete(key)) backend.delete(key);
    },
  };
}
