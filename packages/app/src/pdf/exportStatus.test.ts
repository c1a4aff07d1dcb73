// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { showExportStatus } from "./exportStatus";

afterEach(() => document.body.replaceChildren());

function press(target: EventTarget, init: KeyboardEventInit): boolean {
  const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(e);
  return e.defaultPrevented;
}

describe("Ctrl+A while a PDF export runs", () => {
  test.each([
    ["Ctrl+A on the page selects nothing", () => document.body, { key: "a", ctrlKey: true }, true],
    ["⌘A on a button selects nothing", () => document.body.appendChild(document.createElement("button")), { key: "a", metaKey: true }, true],
    ["Ctrl+A in a text field selects its text", () => document.body.appendChild(document.createElement("input")), { key: "a", ctrlKey: true }, false],
    ["a plain A is typed as ever", () => document.body, { key: "a" }, false],
  ])("%s", (_what, target, init, prevented) => {
    const hide = showExportStatus();
    expect(press(target(), init)).toBe(prevented);
    hide();
    expect(press(document.body, { key: "a", ctrlKey: true })).toBe(false); // once it ends, as ever
  });
});
