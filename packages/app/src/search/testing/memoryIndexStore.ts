import type { IndexStore } from "../storedIndexDb";

/** An index store in memory, copying each record in and out as a database does; `record` is what it holds. */
export function memoryIndexStore(record?: unknown): IndexStore & { record: unknown; writes: number } {
  const store = {
    record,
    writes: 0,
    load: () => Promise.resolve(store.record === undefined ? undefined : structuredClone(store.record)),
    save(give: (put: (record: unknown) => void) => void) {
      give((given) => {
        store.record = structuredClone(given);
        store.writes++;
      });
      return Promise.resolve();
    },
    drop() {
      store.record = undefined;
      return Promise.resolve();
    },
  };
  return store;
}
