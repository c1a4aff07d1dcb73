import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { spanBox, type Box } from "./selection";

const threshold = 4;

/** Where a press may not start a marquee: rows, controls and links. */
const noMarquee = ".tree-item, button, input, a, .selection-bar";

interface Gesture {
  startX: number;
  startY: number;
  clientX: number;
  clientY: number;
  base: Set<string>;
  adds: boolean;
  moved: boolean;
}

function contentPoint(area: HTMLElement, clientX: number, clientY: number) {
  const rect = area.getBoundingClientRect();
  return { x: clientX - rect.left + area.scrollLeft, y: clientY - rect.top + area.scrollTop };
}

/**
 * The rubber-band selection over the scroll area. A press that never travels 4 px is a click on
 * empty space: without Meta or Ctrl it clears the selection.
 */
export function useMarquee(
  areaRef: RefObject<HTMLElement>,
  selection: ReadonlySet<string>,
  setSelection: (keys: Set<string>) => void,
  clearSelection: () => void,
  /** The keys of the selectable rows whose boxes overlap a rectangle in content coordinates, drawn or not. */
  rowsUnder: (box: Box) => string[],
) {
  const [rect, setRect] = useState<Box | null>(null);
  const gesture = useRef<Gesture | null>(null);
  const detach = useRef<(() => void) | null>(null);
  const latest = useRef({ setSelection, clearSelection, rowsUnder });
  latest.current = { setSelection, clearSelection, rowsUnder };

  useEffect(() => () => detach.current?.(), []);

  const onPointerDown = (e: ReactPointerEvent<HTMLElement>) => {
    const area = areaRef.current;
    if (!area || e.button !== 0) return;
    if (e.target instanceof Element && e.target.closest(noMarquee)) return;
    const adds = e.metaKey || e.ctrlKey;
    const start = contentPoint(area, e.clientX, e.clientY);
    gesture.current = {
      startX: start.x,
      startY: start.y,
      clientX: e.clientX,
      clientY: e.clientY,
      base: adds ? new Set(selection) : new Set(),
      adds,
      moved: false,
    };
    const onMove = (ev: PointerEvent) => {
      const g = gesture.current;
      if (!g) return;
      if (!g.moved && Math.hypot(ev.clientX - g.clientX, ev.clientY - g.clientY) < threshold) return;
      g.moved = true;
      ev.preventDefault();
      const p = contentPoint(area, ev.clientX, ev.clientY);
      const box = spanBox(g.startX, g.startY, p.x, p.y);
      setRect(box);
      latest.current.setSelection(new Set([...g.base, ...latest.current.rowsUnder(box)]));
    };
    const onUp = () => {
      const g = gesture.current;
      detach.current?.();
      setRect(null);
      if (g && !g.moved && !g.adds) latest.current.clearSelection();
    };
    detach.current?.();
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    detach.current = () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      gesture.current = null;
      detach.current = null;
    };
  };

  return { rect, onPointerDown };
}
