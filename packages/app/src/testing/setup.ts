import { configure } from "@testing-library/dom";
import { beforeAll, expect, vi } from "vitest";
import { unitWaitLimitMs } from "./patience";

// Testing Library's waitFor and findBy* give up after one second by default: on a loaded machine a fake
// IndexedDB read or a worker answer can take longer than that without anything being wrong.
configure({ asyncUtilTimeout: unitWaitLimitMs });

type WaitOptions = number | { timeout?: number; interval?: number } | undefined;

/** A caller's own options win; only the library's one-second default is replaced. */
export function withSuiteBound(options: WaitOptions): { timeout?: number; interval?: number } {
  const given = typeof options === "number" ? { timeout: options } : (options ?? {});
  return { ...given, timeout: given.timeout ?? unitWaitLimitMs };
}

// vi.waitFor and vi.waitUntil read no configuration, so their default is replaced here, once per file.
const libraryWaitFor = vi.waitFor.bind(vi);
const libraryWaitUntil = vi.waitUntil.bind(vi);
vi.waitFor = ((callback: Parameters<typeof vi.waitFor>[0], options?: WaitOptions) =>
  libraryWaitFor(callback, withSuiteBound(options))) as typeof vi.waitFor;
vi.waitUntil = ((callback: Parameters<typeof vi.waitUntil>[0], options?: WaitOptions) =>
  libraryWaitUntil(callback, withSuiteBound(options))) as typeof vi.waitUntil;

// Each test file starts with a workspace of its own, as the page's start-up makes one, stored in the
// IndexedDB the file set up (none under Node: it then fails to open and keeps its notes in memory). It is
// made once the file's imports and module mocks are in, as the page's is made after its modules load; a
// test that wants a fresh one, or one over another database, installs it (testing/replicas.ts). The
// import tests look at what importing does, so nothing is made for them, nor for a file that mocks the
// store away.
beforeAll(async () => {
  if (/importEffects/.test(expect.getState().testPath ?? "")) return;
  let store: typeof import("../store/workspace") & typeof import("../store/workspaceDoc");
  try {
    store = { ...(await import("../store/workspace")), ...(await import("../store/workspaceDoc")) };
  } catch {
    return;
  }
  store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));
});
