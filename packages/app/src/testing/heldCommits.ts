import { vi } from "vitest";

/**
 * Holds back the commits of the IndexedDB transactions opened from now on, as a storage process busy
 * elsewhere, or stopped, holds them: each is answered, in order, when the test calls it. Until `restore`
 * (or the test's restoring of mocks), every new transaction is held.
 */
export function holdCommits(): { commits: (() => void)[]; restore: () => void } {
  const commits: (() => void)[] = [];
  const real = IDBDatabase.prototype.transaction;
  const spy = vi.spyOn(IDBDatabase.prototype, "transaction").mockImplementation(function (this: IDBDatabase, ...args) {
    const tx = real.apply(this, args as Parameters<typeof real>);
    const fire = tx.dispatchEvent.bind(tx);
    tx.dispatchEvent = (event: Event) => {
      if (event.type !== "complete") return fire(event);
      commits.push(() => fire(event));
      return true;
    };
    return tx;
  });
  return { commits, restore: () => spy.mockRestore() };
}
