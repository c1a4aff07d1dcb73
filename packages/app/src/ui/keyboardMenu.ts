/**
 * The keyboard's context-menu keys (the Menu key, Shift+F10): on a focused element they open the menu
 * its right-click would, below the element, as the platform's own widgets do. The web engines do not all
 * turn these keys into a context-menu event, so the page does it itself.
 */
import type { KeyboardEvent as ReactKeyboardEvent } from "react";

type Key = Pick<KeyboardEvent, "key" | "shiftKey" | "ctrlKey" | "altKey" | "metaKey">;

export function isContextMenuKey(e: Key): boolean {
  if (e.ctrlKey || e.altKey || e.metaKey) return false;
  return e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey);
}

/** Where a menu opened from the keyboard stands: under the element's start, inside its box. */
export function keyboardMenuPoint(rect: Pick<DOMRect, "left" | "top" | "bottom" | "width" | "height">): { x: number; y: number } {
  return { x: Math.round(rect.left + Math.min(16, rect.width / 2)), y: Math.round(rect.top + rect.height / 2) };
}

/**
 * Opens the element's context menu when the key is a context-menu key: a context-menu event on the
 * element, at a point inside it, so the element's right-click handler runs as for the mouse. Answers
 * whether it did.
 */
export function openContextMenuFromKey(e: ReactKeyboardEvent<HTMLElement> | KeyboardEvent, element: HTMLElement = e.currentTarget as HTMLElement): boolean {
  if (!isContextMenuKey(e)) return false;
  e.preventDefault(); // no second menu from an engine that does open one for the key
  e.stopPropagation();
  const { x, y } = keyboardMenuPoint(element.getBoundingClientRect());
  element.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 2 }));
  return true;
}
