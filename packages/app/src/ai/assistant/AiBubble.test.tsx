// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { AiBubble } from "./AiBubble";
import { aiBubbleStorageKey } from "./bubblePosition";

/** The note area the button is positioned in; jsdom lays nothing out, so its size is set by hand. */
const area = { width: 800, height: 600 };

function mount(stored?: string) {
  if (stored !== undefined) localStorage.setItem(aiBubbleStorageKey, stored);
  const onOpen = vi.fn();
  const onClose = vi.fn();
  const container = document.createElement("div");
  document.body.append(container);
  Object.defineProperty(container, "clientWidth", { get: () => area.width });
  Object.defineProperty(container, "clientHeight", { get: () => area.height });
  // The button must find its container before its first layout effect runs.
  const offsetParent = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetParent");
  Object.defineProperty(HTMLElement.prototype, "offsetParent", {
    configurable: true,
    get(this: HTMLElement) {
      return this.classList.contains("ai-bubble") ? container : null;
    },
  });
  restore.push(() => offsetParent && Object.defineProperty(HTMLElement.prototype, "offsetParent", offsetParent));
  render(<AiBubble onOpen={onOpen} onClose={onClose} />, { container });
  const button = container.querySelector<HTMLButtonElement>(".ai-bubble")!;
  return { button, onOpen, onClose };
}

const placeOf = (b: HTMLElement) => [parseFloat(b.style.right), parseFloat(b.style.bottom)];
const stored = () => localStorage.getItem(aiBubbleStorageKey);

/** A press at (100, 100), moves by the given offsets in turn, release, then the click the browser sends. */
function drag(button: HTMLElement, ...moves: [number, number][]) {
  fireEvent.pointerDown(button, { button: 0, pointerId: 1, clientX: 100, clientY: 100 });
  for (const [dx, dy] of moves) fireEvent.pointerMove(button, { pointerId: 1, clientX: 100 + dx, clientY: 100 + dy });
  fireEvent.pointerUp(button, { pointerId: 1, clientX: 100, clientY: 100 });
  fireEvent.click(button);
}

const restore: (() => void)[] = [];
beforeEach(() => {
  area.width = 800;
  area.height = 600;
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  restore.splice(0).forEach((f) => f());
  document.body.innerHTML = "";
});

describe("where the button starts", () => {
  test.each([
    ["nothing stored", undefined, [22, 22]],
    ["a stored place", JSON.stringify({ right: 140, bottom: 60 }), [140, 60]],
    ["a right that is not a number", JSON.stringify({ right: "140", bottom: 60 }), [22, 22]],
    ["a bottom that is not finite", '{"right": 10, "bottom": 1e999}', [22, 22]],
    ["text that does not parse", "{right: 1", [22, 22]],
    ["JSON that is not an object", "42", [22, 22]],
    ["a place beyond the area, pulled inside", JSON.stringify({ right: 5000, bottom: -30 }), [800 - 54, 8]],
  ])("%s", (_name, value, expected) => {
    const { button } = mount(value);
    expect(placeOf(button)).toEqual(expected);
  });

  test("a pull inside the area at mount is not stored", () => {
    mount(JSON.stringify({ right: 5000, bottom: 60 }));
    expect(JSON.parse(stored()!)).toEqual({ right: 5000, bottom: 60 });
  });
});

describe("clicking and dragging", () => {
  test("a press that moves 3 px is a click: the assistant opens and nothing is stored", () => {
    const { button, onOpen } = mount();
    drag(button, [2, 2], [3, 0]);
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(placeOf(button)).toEqual([22, 22]);
    expect(stored()).toBeNull();
  });

  test("a drag of 100 px to the left raises right by 100, is stored, and its click does not open", () => {
    const { button, onOpen } = mount();
    fireEvent.pointerDown(button, { button: 0, pointerId: 1, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(button, { pointerId: 1, clientX: 50, clientY: 100 });
    expect(button.classList.contains("is-dragging")).toBe(true);
    fireEvent.pointerMove(button, { pointerId: 1, clientX: 0, clientY: 100 });
    fireEvent.pointerUp(button, { pointerId: 1 });
    fireEvent.click(button);
    expect(button.classList.contains("is-dragging")).toBe(false);
    expect(placeOf(button)).toEqual([122, 22]);
    expect(JSON.parse(stored()!)).toEqual({ right: 122, bottom: 22 });
    expect(onOpen).not.toHaveBeenCalled();
    fireEvent.click(button);
    expect(onOpen).toHaveBeenCalledTimes(1);
  });

  test.each([
    ["beyond the left edge", [-2000, 0], [800 - 54, 22]],
    ["beyond the top edge", [0, -2000], [22, 600 - 54]],
    ["beyond the bottom-right corner", [500, 500], [8, 8]],
  ])("dragging %s stops at the margin", (_name, [dx, dy], expected) => {
    const { button } = mount();
    drag(button, [dx, dy]);
    expect(placeOf(button)).toEqual(expected);
    expect(JSON.parse(stored()!)).toEqual({ right: expected[0], bottom: expected[1] });
  });

  test("in an area too small for the button the near margins win", () => {
    area.width = 40;
    area.height = 30;
    const { button } = mount();
    expect(placeOf(button)).toEqual([8, 8]);
  });

  test("a pointer cancel ends the drag like a release, and the next click opens the assistant", () => {
    const { button, onOpen } = mount();
    fireEvent.pointerDown(button, { button: 0, pointerId: 1, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(button, { pointerId: 1, clientX: 100, clientY: 60 });
    fireEvent.pointerCancel(button, { pointerId: 1 });
    expect(button.classList.contains("is-dragging")).toBe(false);
    expect(JSON.parse(stored()!)).toEqual({ right: 22, bottom: 62 });
    // No click follows a cancelled pointer: the user's next click is a click.
    fireEvent.click(button);
    expect(onOpen).toHaveBeenCalledTimes(1);
  });

  test("a press of another mouse button neither drags nor stores", () => {
    const { button } = mount();
    fireEvent.pointerDown(button, { button: 2, pointerId: 1, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(button, { pointerId: 1, clientX: 0, clientY: 0 });
    fireEvent.pointerUp(button, { pointerId: 1 });
    expect(placeOf(button)).toEqual([22, 22]);
    expect(stored()).toBeNull();
  });
});

test("a window that shrank pulls the button back inside on resize, without storing the pull", () => {
  const { button } = mount(JSON.stringify({ right: 700, bottom: 500 }));
  expect(placeOf(button)).toEqual([700, 500]);
  area.width = 400;
  area.height = 300;
  act(() => void window.dispatchEvent(new Event("resize")));
  expect(placeOf(button)).toEqual([400 - 54, 300 - 54]);
  expect(JSON.parse(stored()!)).toEqual({ right: 700, bottom: 500 });
});

test("a double click puts the button back in the corner, forgets the stored place and closes what its first click opened", () => {
  const { button, onOpen, onClose } = mount(JSON.stringify({ right: 300, bottom: 200 }));
  fireEvent.click(button, { detail: 1 });
  expect(onOpen).toHaveBeenCalledTimes(1);
  fireEvent.doubleClick(button);
  expect(placeOf(button)).toEqual([22, 22]);
  expect(stored()).toBeNull();
  expect(onClose).toHaveBeenCalledTimes(1);
});

test.each([
  ["over the button", 760, 560, [22, 22], null],
  ["elsewhere", 300, 200, [300, 200], { right: 300, bottom: 200 }],
])("a double click on a backdrop covering the button, %s", (_name, x, y, place, kept) => {
  const { button, onClose } = mount(JSON.stringify({ right: 300, bottom: 200 }));
  // The button's box in the window, as the browser would lay it out at the bottom right.
  button.getBoundingClientRect = () => new DOMRect(732, 532, 46, 46);
  const backdrop = document.createElement("div");
  backdrop.className = "modal-backdrop";
  const panelText = document.createElement("p");
  backdrop.append(panelText);
  document.body.append(backdrop);
  // A double click selecting a word of the panel over the button's place is the panel's own.
  fireEvent.doubleClick(panelText, { clientX: x, clientY: y });
  expect(onClose).not.toHaveBeenCalled();
  fireEvent.doubleClick(backdrop, { clientX: x, clientY: y });
  expect(placeOf(button)).toEqual(place);
  expect(onClose).toHaveBeenCalledTimes(kept === null ? 1 : 0);
  expect(stored() === null ? null : JSON.parse(stored()!)).toEqual(kept);
});

test("a storage that refuses writes loses only the remembered place", () => {
  const { button } = mount();
  const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new DOMException("full", "QuotaExceededError");
  });
  restore.push(() => setItem.mockRestore());
  expect(() => drag(button, [-50, 0])).not.toThrow();
  expect(placeOf(button)).toEqual([72, 22]);
});
