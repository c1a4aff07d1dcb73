import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { boxesOverlap, spanBox, type Box } from "./selection";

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

/** The keys of the selectable rows whose boxes overlap the rectangle, in content coordinates. */
function rowsUnder(area: HTMLElement, box: Box): string[] {
  const origin = area.getBoundingClientRect();
  const keys: string[] = [];
  for (const el of area.querySelectorAll<HTMLElement>("[data-selkey]")) {
    const r = el.getBoundingClientRect();
    const row = { left: r.left - origin.left + area.scrollLeft, top: r.top - origin.top + area.scrollTop, width: r.width, height: r.height };
    if (boxesOverlap(box, row)) keys.push(el.dataset.selkey!);
  }
  return keys;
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
) {
  const [rect, setRect] = useState<Box | null>(null);
  const gesture = useRef<Gesture | null>(null);
  const detach = useRef<(() => void) | null>(null);
  const latest = useRef({ setSelection, clearSelection });
  latest.current = { setSelection, clearSelection };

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
      latest.current.setSelection(new Set([...g.base, ...rowsUnder(area, box)]));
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
