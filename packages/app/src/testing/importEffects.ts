import { vi, type Mock } from "vitest";

type Spy = Mock<(...args: unknown[]) => unknown>;

/** What a page module may not do while it is being imported: each entry is a spy that must stay uncalled. */
export interface ImportSpies {
  indexedDBOpen: Spy;
  worker: Spy;
  fetch: Spy;
  webSocket: Spy;
  hostInvoke: Spy;
  storageWrite: Spy;
}

/**
 * Replaces every way out of the page (databases, workers, the network, the host, stored settings) with
 * spies, so importing modules afterwards shows whether any of them acts on load. `desktop`: the host's
 * bridge global is there, as the desktop shell injects it before any page script.
 */
export function spyOnTheOutside(desktop: boolean): ImportSpies {
  const spies: ImportSpies = {
    indexedDBOpen: vi.fn(),
    worker: vi.fn(),
    fetch: vi.fn(() => new Promise(() => {})),
    webSocket: vi.fn(),
    hostInvoke: vi.fn(() => new Promise(() => {})),
    storageWrite: vi.fn(),
  };
  const request = () => ({ onsuccess: null, onerror: null, onupgradeneeded: null, onblocked: null });
  vi.stubGlobal("indexedDB", {
    open: (...args: unknown[]) => (spies.indexedDBOpen(...args), request()),
    deleteDatabase: (...args: unknown[]) => (spies.indexedDBOpen(...args), request()),
    databases: (...args: unknown[]) => (spies.indexedDBOpen(...args), new Promise(() => {})),
    cmp: () => 0,
  });
  vi.stubGlobal(
    "Worker",
    class {
      constructor(...args: unknown[]) {
        spies.worker(...args);
      }
      postMessage() {}
      addEventListener() {}
      removeEventListener() {}
      terminate() {}
    },
  );
  vi.stubGlobal(
    "WebSocket",
    class {
      constructor(...args: unknown[]) {
        spies.webSocket(...args);
      }
      send() {}
      close() {}
      addEventListener() {}
      removeEventListener() {}
    },
  );
  vi.stubGlobal("fetch", spies.fetch);
  for (const method of ["setItem", "removeItem", "clear"] as const) {
    vi.spyOn(Storage.prototype, method).mockImplementation((...args: unknown[]) => void spies.storageWrite(method, ...args));
  }
  if (desktop) {
    (window as unknown as { __TOLVAR_SHELL__: unknown }).__TOLVAR_SHELL__ = {
      invoke: spies.hostInvoke,
      invokeInParts: spies.hostInvoke,
      onChannelMessage: () => {},
      onEvent: () => {},
    };
  }
  return spies;
}

/** The page's modules, by path, to import one after another: not tests, test helpers or the start-up itself. */
export function pageModules(): [string, () => Promise<unknown>][] {
  const all = import.meta.glob(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!../**/testing/**", "!../main.tsx", "!../**/*.d.ts"]);
  return Object.entries(all).sort(([a], [b]) => a.localeCompare(b));
}

/**
 * Imports every page module one after another and answers what each set off while it loaded (and the
 * task after it): "path: what, with which arguments".
 */
export async function importEveryModule(spies: ImportSpies): Promise<string[]> {
  const acted: string[] = [];
  // The root element's attributes and style carry the theme and preferences: set by a start, never by a load.
  const changed: string[] = [];
  const root = new MutationObserver((changes) => changes.forEach((change) => changed.push(change.attributeName ?? "")));
  root.observe(document.documentElement, { attributes: true });
  for (const [path, load] of pageModules()) {
    await load();
    await new Promise((resolve) => setTimeout(resolve, 0));
    for (const name of changed.splice(0)) acted.push(`${path}: sets the root's ${name}`);
    for (const [name, spy] of Object.entries(spies) as [string, Spy][]) {
      for (const call of spy.mock.calls) acted.push(`${path}: ${name} ${JSON.stringify(call).slice(0, 120)}`);
      spy.mockClear();
    }
  }
  root.disconnect();
  return acted;
}
