/**
 * An indexedDB over `realIndexedDB` whose databases open only once `gate` resolves, so that a test sets up
 * what a page does at start before the stored workspace can load.
 */
export function openingAfter(realIndexedDB: IDBFactory, gate: Promise<void>): IDBFactory {
  type Request = { result?: IDBDatabase; error?: DOMException | null; onupgradeneeded?: () => void; onsuccess?: () => void; onerror?: () => void };
  return {
    databases: () => realIndexedDB.databases(),
    open(name: string) {
      const req: Request = {};
      void gate.then(() => {
        const real = realIndexedDB.open(name);
        real.onupgradeneeded = () => ((req.result = real.result), req.onupgradeneeded?.());
        real.onsuccess = () => ((req.result = real.result), req.onsuccess?.());
        real.onerror = () => ((req.error = real.error), req.onerror?.());
      });
      return req;
    },
  } as unknown as IDBFactory;
}

