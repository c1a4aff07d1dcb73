import { configure } from "@testing-library/dom";
import { vi } from "vitest";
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
