// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import * as prefs from "./prefs";

type PrefsModule = typeof prefs;

/** A controllable "(prefers-color-scheme: dark)" query. */
function fakeScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: dark,
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_: string, cb: () => void) => listeners.add(cb),
    removeEventListener: (_: string, cb: () => void) => listeners.delete(cb),
  };
  window.matchMedia = vi.fn(() => query as unknown as MediaQueryList);
  return {
    set(next: boolean) {
      query.matches = next;
      for (const cb of listeners) cb();
    },
  };
}

let stopPrefs: (() => void) | null = null;

/** A page start over what is stored: the preferences read and applied, the scheme followed. */
async function freshModule(stored: string | null): Promise<PrefsModule> {
  stopPrefs?.();
  localStorage.clear();
  const root = document.documentElement;
  root.removeAttribute("data-theme");
  root.removeAttribute("data-density");
  root.removeAttribute("style");
  if (stored !== null) localStorage.setItem("tolvar.prefs", stored);
  stopPrefs = prefs.startPrefs();
  return prefs;
}

const root = () => document.documentElement;
const rootVars = () => ({
  theme: root().getAttribute("data-theme"),
  density: root().getAttribute("data-density"),
  size: root().style.getPropertyValue("--editor-font-size"),
  width: root().style.getPropertyValue("--editor-width"),
  family: root().style.getPropertyValue("--editor-font-family"),
});

// The interface's own stack, which the start-up trims to the machine's fonts (fontStacks.ts).
const sansStack = "var(--ui-font)";

beforeEach(() => {
  fakeScheme(false);
});
afterEach(() => {
  localStorage.clear();
});

describe("loading", () => {
  test.each([
    { name: "nothing stored", stored: null, dark: false, expect: { theme: "system", fontSize: 16, density: "comfortable" }, attr: "light" },
    { name: "nothing stored, dark system", stored: null, dark: true, expect: { theme: "system" }, attr: "dark" },
    { name: "only the theme", stored: '{"theme":"dark"}', dark: false, expect: { theme: "dark", fontSize: 16, fontFamily: "sans", editorWidth: 72, showMdExtension: true }, attr: "dark" },
    { name: "unreadable JSON", stored: "{theme:", dark: true, expect: { theme: "system", fontSize: 16 }, attr: "dark" },
    { name: "JSON that is not an object", stored: "42", dark: false, expect: { theme: "system" }, attr: "light" },
    { name: "compact, large, wide", stored: '{"density":"compact","fontSize":22,"editorWidth":120}', dark: false, expect: { density: "compact", fontSize: 22, editorWidth: 120 }, attr: "light" },
  ])("$name", async ({ stored, dark, expect: fields, attr }) => {
    fakeScheme(dark);
    const m = await freshModule(stored);
    expect(m.getPrefs()).toMatchObject(fields);
    expect(root().getAttribute("data-theme")).toBe(attr);
    // Loading never writes: unreadable text stays until the first change.
    expect(localStorage.getItem("tolvar.prefs")).toBe(stored);
  });

  test("the defaults applied to the root as exact strings", async () => {
    await freshModule(null);
    expect(rootVars()).toEqual({ theme: "light", density: "comfortable", size: "16px", width: "72ch", family: sansStack });
  });
});

describe("updating", () => {
  test("a patch over a partial record stores the whole record, keeps unknown fields, applies and announces", async () => {
    const m = await freshModule('{"theme":"dark","legacy":1}');
    const seen: unknown[] = [];
    const order: string[] = [];
    const stopA = m.subscribePrefs((p) => {
      seen.push(p);
      order.push("a");
    });
    m.subscribePrefs(() => order.push("b"));
    const before = m.getPrefs();
    m.updatePrefs({ fontSize: 18 });
    expect(JSON.parse(localStorage.getItem("tolvar.prefs")!)).toEqual({
      theme: "dark", fontSize: 18, fontFamily: "sans", editorWidth: 72, density: "comfortable", showMdExtension: true, legacy: 1,
    });
    expect(before.fontSize).toBe(16); // the old record is not mutated
    expect(seen).toEqual([m.getPrefs()]);
    expect(order).toEqual(["a", "b"]);
    stopA();
    m.updatePrefs({ density: "compact" });
    expect(order).toEqual(["a", "b", "b"]);
    expect(root().getAttribute("data-density")).toBe("compact");
    expect(root().style.getPropertyValue("--editor-font-size")).toBe("18px");
  });

  test.each([
    ["sans", sansStack],
    ["serif", "'Iowan Old Style', 'Charter', Georgia, 'Times New Roman', serif"],
    ["mono", "'JetBrains Mono', 'SF Mono', 'Cascadia Code', Menlo, Consolas, monospace"],
    ["fantasy", "var(--ui-font)"],
  ])("font family %s sets its stack", async (family, stack) => {
    const m = await freshModule(null);
    m.updatePrefs({ fontFamily: family as "sans" });
    expect(root().style.getPropertyValue("--editor-font-family")).toBe(stack);
  });

  test("a storage failure reaches the caller before anything is applied or announced", async () => {
    const m = await freshModule(null);
    const listener = vi.fn();
    m.subscribePrefs(listener);
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    try {
      expect(() => m.updatePrefs({ theme: "dark" })).toThrow("quota");
    } finally {
      spy.mockRestore();
    }
    expect(m.getPrefs().theme).toBe("dark");
    expect(root().getAttribute("data-theme")).toBe("light");
    expect(listener).not.toHaveBeenCalled();
  });
});

describe("following the system scheme", () => {
  test.each([
    { theme: "system", after: "dark", notified: 1 },
    { theme: "light", after: "light", notified: 0 },
  ])("theme $theme when the system turns dark shows $after, stores nothing and tells readers $notified time(s)", async ({ theme, after, notified }) => {
    const scheme = fakeScheme(false);
    const stored = JSON.stringify({ theme });
    const m = await freshModule(stored);
    const listener = vi.fn();
    m.subscribePrefs(listener);
    scheme.set(true);
    expect(root().getAttribute("data-theme")).toBe(after);
    expect(localStorage.getItem("tolvar.prefs")).toBe(stored);
    // Readers such as the theme button learn that what shows changed; the preference itself did not.
    expect(listener).toHaveBeenCalledTimes(notified);
    for (const [prefs] of listener.mock.calls) expect(prefs.theme).toBe(theme);
  });

  test.each([
    { theme: "system", dark: true, stored: "light" },
    { theme: "system", dark: false, stored: "dark" },
    { theme: "dark", dark: false, stored: "light" },
    { theme: "light", dark: true, stored: "dark" },
  ])("the theme toggle from $theme (system dark: $dark) stores $stored", async ({ theme, dark, stored }) => {
    fakeScheme(dark);
    const m = await freshModule(JSON.stringify({ theme }));
    m.toggleTheme();
    expect(JSON.parse(localStorage.getItem("tolvar.prefs")!).theme).toBe(stored);
    expect(root().getAttribute("data-theme")).toBe(stored);
  });
});
