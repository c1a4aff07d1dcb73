// @vitest-environment jsdom
import { beforeEach, describe, expect, test } from "vitest";
import { addTab, closeTab, effectiveIndex, emptyActiveTab, openInTab, pruneTabs, restoreTabs, storeTabs, type TabState } from "./tabs";

const s = (tabs: (string | null)[], active: number): TabState => ({ tabs, active });

describe("closing", () => {
  test.each([
    { name: "the only tab", before: s(["a"], 0), k: 0, after: s([null], 0) },
    { name: "the first of three, third active", before: s(["a", "b", "c"], 2), k: 0, after: s(["b", "c"], 1) },
    { name: "the active last tab", before: s(["a", "b", "c"], 2), k: 2, after: s(["a", "b"], 1) },
    { name: "an active middle tab", before: s(["a", "b", "c"], 1), k: 1, after: s(["a", "c"], 1) },
    { name: "a tab after the active one", before: s(["a", "b", "c"], 0), k: 2, after: s(["a", "b"], 0) },
    { name: "with a stored index beyond the end", before: s(["a", "b"], 7), k: 0, after: s(["b"], 0) },
  ])("$name", ({ before, k, after }) => {
    expect(closeTab(before, k)).toEqual(after);
  });
});

describe("other operations", () => {
  test("open replaces the active entry; new tab appends an empty active one; empty keeps the tab", () => {
    let st = s(["a", "a"], 7);
    expect(effectiveIndex(st)).toBe(1);
    st = openInTab(st, "b");
    expect(st).toEqual(s(["a", "b"], 1));
    st = addTab(st);
    expect(st).toEqual(s(["a", "b", null], 2));
    st = openInTab(st, "a");
    expect(st.tabs).toEqual(["a", "b", "a"]); // duplicates are allowed
    expect(emptyActiveTab(st)).toEqual(s(["a", "b", null], 2));
  });

  test("pruning empties the tabs of missing notes and keeps count and index", () => {
    const live = new Set(["a"]);
    expect(pruneTabs(s(["a", "gone", null, 42 as unknown as string], 3), (id) => live.has(id))).toEqual(s(["a", null, null, null], 3));
  });
});

describe("stored state", () => {
  beforeEach(() => localStorage.clear());

  test.each([
    { name: "nothing stored, no last note", tabs2: null, last: null, expected: s([null], 0) },
    { name: "nothing stored, a last note", tabs2: null, last: "n1", expected: s(["n1"], 0) },
    { name: "an empty tab list", tabs2: '{"tabs":[],"active":0}', last: "n1", expected: s(["n1"], 0) },
    { name: "unreadable JSON", tabs2: "{oops", last: "n1", expected: s(["n1"], 0) },
    { name: "tabs not an array", tabs2: '{"tabs":"a","active":1}', last: null, expected: s([null], 1) },
    { name: "as stored, index beyond the end", tabs2: '{"tabs":["a","b"],"active":7}', last: "z", expected: s(["a", "b"], 7) },
    { name: "a non-integer index", tabs2: '{"tabs":["a",null],"active":1.5}', last: null, expected: s(["a", null], 0) },
  ])("restore: $name", ({ tabs2, last, expected }) => {
    localStorage.setItem("tolvar.tabs", "old");
    if (tabs2 !== null) localStorage.setItem("tolvar.tabs2", tabs2);
    if (last !== null) localStorage.setItem("tolvar.lastNote", last);
    expect(restoreTabs()).toEqual(expected);
    expect(localStorage.getItem("tolvar.tabs")).toBeNull();
  });

  test("storing writes the effective index and the last non-empty active note", () => {
    storeTabs(s(["a", "b"], 7));
    expect(JSON.parse(localStorage.getItem("tolvar.tabs2")!)).toEqual({ tabs: ["a", "b"], active: 1 });
    expect(localStorage.getItem("tolvar.lastNote")).toBe("b");
    storeTabs(s(["a", null], 1));
    expect(localStorage.getItem("tolvar.lastNote")).toBe("b"); // emptying a tab leaves it
    expect(restoreTabs()).toEqual(s(["a", null], 1));
  });
});
