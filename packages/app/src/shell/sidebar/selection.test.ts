import { describe, expect, test } from "vitest";
import { boxesOverlap, clickSelection, selectionBarText, selectionKeyAction, visibleSelection } from "./selection";

// Rendered selectable rows, in document order: an expanded folder A with two notes, a collapsed B, a root note.
const rows = ["f:A", "n:a1", "n:a2", "f:B", "n:r"];
const none = { shift: false, mod: false };
const shift = { shift: true, mod: false };
const mod = { shift: false, mod: true };
const both = { shift: true, mod: true };

describe("row clicks", () => {
  test.each([
    { name: "plain click clears and activates", sel: ["n:a1"], anchor: "n:a1", key: "n:r", mods: none, out: [], outAnchor: "n:r", activate: true },
    { name: "Mod toggles on", sel: ["n:a1"], anchor: "n:a1", key: "f:B", mods: mod, out: ["n:a1", "f:B"], outAnchor: "f:B", activate: false },
    { name: "Mod toggles off", sel: ["n:a1", "f:B"], anchor: "f:B", key: "n:a1", mods: mod, out: ["f:B"], outAnchor: "n:a1", activate: false },
    { name: "Shift without anchor: the row alone, now the anchor", sel: [], anchor: null, key: "n:a2", mods: shift, out: ["n:a2"], outAnchor: "n:a2", activate: false },
    { name: "Shift range upward, both ends included", sel: [], anchor: "n:r", key: "n:a1", mods: shift, out: ["n:a1", "n:a2", "f:B", "n:r"], outAnchor: "n:r", activate: false },
    { name: "Shift replaces the selection", sel: ["n:r"], anchor: "f:A", key: "n:a1", mods: shift, out: ["f:A", "n:a1"], outAnchor: "f:A", activate: false },
    { name: "Shift+Mod adds the range", sel: ["n:r"], anchor: "f:A", key: "n:a1", mods: both, out: ["n:r", "f:A", "n:a1"], outAnchor: "f:A", activate: false },
    { name: "anchor hidden in a collapsed folder: only the row", sel: ["n:b1"], anchor: "n:b1", key: "n:r", mods: shift, out: ["n:r"], outAnchor: "n:b1", activate: false },
    // A hidden row selected earlier (an archived note, its section closed since) never comes along.
    { name: "Shift+Mod drops a hidden selected row", sel: ["n:old"], anchor: "n:old", key: "f:B", mods: both, out: ["f:B"], outAnchor: "n:old", activate: false },
    { name: "Shift+Mod range keeps visible rows and drops hidden ones", sel: ["n:old", "n:r"], anchor: "f:A", key: "n:a1", mods: both, out: ["n:r", "f:A", "n:a1"], outAnchor: "f:A", activate: false },
    { name: "Mod drops a hidden selected row", sel: ["n:old", "n:a1"], anchor: "n:old", key: "f:B", mods: mod, out: ["n:a1", "f:B"], outAnchor: "f:B", activate: false },
    { name: "Shift on a row that is not visible selects nothing new", sel: [], anchor: "n:a1", key: "n:old", mods: shift, out: [], outAnchor: "n:a1", activate: false },
    { name: "Mod on a row that is not visible adds nothing", sel: ["n:a1"], anchor: "n:a1", key: "n:old", mods: mod, out: ["n:a1"], outAnchor: "n:old", activate: false },
  ])("$name", ({ sel, anchor, key, mods, out, outAnchor, activate }) => {
    const result = clickSelection({ selection: new Set(sel), anchor }, key, rows, mods);
    expect([...result.selection].sort()).toEqual([...out].sort());
    expect(result.anchor).toBe(outAnchor);
    expect(result.activate).toBe(activate);
  });
});

test.each([
  ["all visible: the same set", ["f:A", "n:r"], ["f:A", "n:r"], true],
  ["a hidden row is dropped", ["f:A", "n:old"], ["f:A"], false],
  ["empty", [], [], true],
])("visible selection: %s", (_name, sel, out, same) => {
  const selection = new Set(sel);
  const result = visibleSelection(selection, rows);
  expect([...result]).toEqual(out);
  expect(result === selection).toBe(same);
});

test.each([
  [["n:a"], "1 note sélectionné"],
  [["n:a", "n:b"], "2 notes sélectionnés"],
  [["f:A"], "1 dossier sélectionné"],
  [["f:A", "n:a"], "1 dossier · 1 note sélectionnés"],
  [["f:A", "f:B", "n:a", "n:b", "n:c"], "2 dossiers · 3 notes sélectionnés"],
])("selection bar %j", (keys, text) => {
  expect(selectionBarText(keys)).toBe(text);
});

test.each([
  [{ left: 0, top: 0, width: 10, height: 10 }, { left: 5, top: 5, width: 10, height: 10 }, true],
  [{ left: 0, top: 0, width: 10, height: 10 }, { left: 10, top: 0, width: 10, height: 10 }, false],
  [{ left: 0, top: 0, width: 10, height: 10 }, { left: 0, top: 10, width: 10, height: 10 }, false],
  [{ left: 0, top: 0, width: 100, height: 3 }, { left: 20, top: 2, width: 10, height: 30 }, true],
])("overlap %o %o is %s", (a, b, expected) => {
  expect(boxesOverlap(a, b)).toBe(expected);
  expect(boxesOverlap(b, a)).toBe(expected);
});

test.each([
  { key: "Escape", typing: false, inDialog: false, action: "clear" },
  { key: "Escape", typing: true, inDialog: false, action: "clear" },
  { key: "Delete", typing: false, inDialog: false, action: "delete" },
  { key: "Backspace", typing: false, inDialog: false, action: "delete" },
  { key: "Delete", typing: true, inDialog: false, action: null },
  { key: "Backspace", typing: false, inDialog: true, action: null },
  { key: "a", typing: false, inDialog: false, action: null },
  { key: "Enter", typing: false, inDialog: false, action: null },
])("key $key (typing: $typing, in a dialog: $inDialog) on a selection: $action", ({ key, typing, inDialog, action }) => {
  expect(selectionKeyAction(key, { typing, inDialog })).toBe(action);
});
