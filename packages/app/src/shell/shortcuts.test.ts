import { describe, expect, test } from "vitest";
import { shortcutAction, type ShortcutKey } from "./shortcuts";

const press = (key: string, mods: string): ShortcutKey => ({
  key,
  ctrlKey: mods.includes("ctrl"),
  metaKey: mods.includes("meta"),
  shiftKey: mods.includes("shift"),
});

describe("shortcuts", () => {
  const rows: [string, string, string | null][] = [
    ["k", "ctrl", "toggle-palette"],
    ["K", "meta+shift", "toggle-palette"],
    ["p", "meta", "toggle-palette"],
    ["P", "ctrl+shift", null],
    ["n", "ctrl", "new-note"],
    ["N", "meta+shift", null],
    ["e", "meta", "toggle-view-mode"],
    ["E", "ctrl+shift", "toggle-view-mode"],
    ["J", "ctrl+shift", "toggle-orvel"],
    ["j", "meta", "toggle-ai"],
    ["G", "meta+shift", "toggle-graph"],
    ["g", "ctrl", null],
    ["t", "ctrl", "new-tab"],
    ["T", "meta+shift", "new-tab"],
    ["\\", "ctrl", "toggle-sidebar"],
    ["k", "", null],
    ["k", "shift", null],
    ["s", "ctrl", null],
    ["Escape", "ctrl", null],
  ];
  test.each(rows)("%s with %s → %s", (key, mods, action) => {
    expect(shortcutAction(press(key, mods), true)).toBe(action);
  });

  test("Mod+J does nothing while the assistant is off; Mod+Shift+J still opens Orvel", () => {
    expect(shortcutAction(press("j", "ctrl"), false)).toBeNull();
    expect(shortcutAction(press("J", "meta+shift"), false)).toBe("toggle-orvel");
  });
});
