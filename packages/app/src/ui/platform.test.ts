import { describe, expect, test } from "vitest";
import { keyHint } from "./platform";

describe("shortcut hints", () => {
  test.each([
    ["⌘K", "Ctrl+K"],
    ["⌘\\", "Ctrl+\\"],
    ["⇧⌘G", "Ctrl+Maj+G"],
    ["⌘⇧J", "Ctrl+Maj+J"],
  ])("%s reads %s off a Mac and stays as written on one", (mac, other) => {
    expect(keyHint(mac, false)).toBe(other);
    expect(keyHint(mac, true)).toBe(mac);
  });
});
