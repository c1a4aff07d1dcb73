import {
  useCallback, useEffect, useLayoutEffect, useRef, useState,
  type FocusEvent, type KeyboardEvent, type ReactNode, type RefObject,
} from "react";
import { rowRange, type RowRange, type RowsGeometry } from "./rowWindow";

/** What a list tells its owner about rows that may not be drawn: where every one of them lies. */
export interface RowsHandle {
  geometry(): RowsGeometry | null;
}

interface VirtualRowsProps {
  /** Each row's key, top to bottom (selection keys: they also name the rows kept drawn). */
  keys: readonly string[];
  renderRow: (index: number) => ReactNode;
  /** The scrolling element the list sits in. */
  scrollRef: RefObject<HTMLElement>;
  /** The owner's set of lists, which this list joins while mounted. */
  lists: Set<RowsHandle>;
}

/** Row height before the first row is measured; the measure replaces it at once. */
const firstGuess = 29;
/** A visible height to assume when the area reports none yet (not laid out). */
const unknownViewport = 1200;

const slotIndex = (el: EventTarget | null): number => {
  const slot = el instanceof Element ? el.closest<HTMLElement>(".tree-slot") : null;
  return slot ? Number(slot.dataset.index) : -1;
};

/**
 * A long list of equal rows that draws only those near the visible part of the scroll area, so that a large
 * workspace keeps a page of a few dozen rows. Rows out of view stay reachable: the first and last rows, the
 * focused row and the dragged row are always drawn; Tab and Shift-Tab step row by row, scrolling the next one
 * into view; and `lists` gives every row's box for the marquee.
 */
export function VirtualRows({ keys, renderRow, scrollRef, lists }: VirtualRowsProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const [rowHeight, setRowHeight] = useState(firstGuess);
  const [range, setRange] = useState<RowRange>(() => rowRange(0, unknownViewport, firstGuess, keys.length));
  const [focusKey, setFocusKey] = useState<string | null>(null);
  const [dragKey, setDragKey] = useState<string | null>(null);
  const pendingFocus = useRef<string | null>(null);
  const latest = useRef({ keys, rowHeight });
  latest.current = { keys, rowHeight };

  /** The list's top in the area's content coordinates. */
  const listTop = useCallback((area: HTMLElement, list: HTMLElement) => {
    return list.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
  }, []);

  const update = useCallback(() => {
    const area = scrollRef.current;
    const list = listRef.current;
    if (!area || !list) return;
    const { keys, rowHeight } = latest.current;
    const next = rowRange(area.scrollTop - listTop(area, list), area.clientHeight || unknownViewport, rowHeight, keys.length);
    setRange((r) => (r.start === next.start && r.end === next.end ? r : next));
  }, [scrollRef, listTop]);

  useEffect(() => {
    const area = scrollRef.current;
    if (!area) return;
    area.addEventListener("scroll", update, { passive: true });
    const resize = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(update);
    resize?.observe(area);
    return () => {
      area.removeEventListener("scroll", update);
      resize?.disconnect();
    };
  }, [scrollRef, update]);

  useEffect(() => {
    const handle: RowsHandle = {
      geometry() {
        const area = scrollRef.current;
        const list = listRef.current;
        if (!area || !list) return null;
        const box = list.getBoundingClientRect();
        const origin = area.getBoundingClientRect();
        const { keys, rowHeight } = latest.current;
        return { keys, left: box.left - origin.left + area.scrollLeft, top: listTop(area, list), width: box.width, rowHeight };
      },
    };
    lists.add(handle);
    return () => {
      lists.delete(handle);
    };
  }, [lists, scrollRef, listTop]);

  // After each render: the real row height (density and font settings change it), the range for the
  // list's current place (rows above it may have come or gone), and a row Tab asked to focus.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- meant to follow every render; it sets the height only when the measured one differs, so it settles
  useLayoutEffect(() => {
    const list = listRef.current;
    const row = list?.querySelector<HTMLElement>(".tree-slot > *");
    const measured = row?.getBoundingClientRect().height ?? 0;
    if (measured > 0 && Math.abs(measured - rowHeight) > 0.01) {
      setRowHeight(measured);
      return;
    }
    update();
    if (pendingFocus.current !== null && list) {
      const key = pendingFocus.current;
      const target = [...list.children].find((el) => (el as HTMLElement).dataset.key === key);
      if (target) {
        pendingFocus.current = null;
        (target.firstElementChild as HTMLElement | null)?.focus();
      }
    }
  });

  /** Scrolls row `index` into view and focuses it once it is drawn. */
  const focusRow = (index: number) => {
    const area = scrollRef.current;
    const list = listRef.current;
    if (!area || !list) return;
    const top = listTop(area, list) + index * rowHeight;
    if (top < area.scrollTop) area.scrollTop = top;
    else if (top + rowHeight > area.scrollTop + area.clientHeight) area.scrollTop = top + rowHeight - area.clientHeight;
    pendingFocus.current = keys[index];
    setFocusKey(keys[index]);
    update();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "Tab" || e.altKey || e.ctrlKey || e.metaKey) return;
    const index = slotIndex(e.target);
    if (index < 0 || (e.target as Element).parentElement?.classList.contains("tree-slot") !== true) return;
    const next = index + (e.shiftKey ? -1 : 1);
    if (next < 0 || next >= keys.length) return; // leaving the list: the page's own order
    e.preventDefault();
    focusRow(next);
  };
  const onFocus = (e: FocusEvent<HTMLDivElement>) => {
    const index = slotIndex(e.target);
    if (index >= 0) setFocusKey(keys[index]);
  };
  const onBlur = (e: FocusEvent<HTMLDivElement>) => {
    if (slotIndex(e.relatedTarget) < 0) setFocusKey(null);
  };

  const count = keys.length;
  const drawn = new Set<number>();
  for (let i = range.start; i < Math.min(range.end, count); i++) drawn.add(i);
  if (count > 0) drawn.add(0).add(count - 1);
  for (const key of [focusKey, dragKey]) {
    const i = key === null ? -1 : keys.indexOf(key);
    if (i >= 0) drawn.add(i);
  }
  const order = [...drawn].sort((a, b) => a - b);

  return (
    <div
      ref={listRef}
      className="tree-rows"
      style={{ position: "relative", height: count * rowHeight }}
      onKeyDown={onKeyDown}
      onFocus={onFocus}
      onBlur={onBlur}
      onDragStart={(e) => {
        const index = slotIndex(e.target);
        if (index >= 0) setDragKey(keys[index]);
      }}
      onDragEnd={() => setDragKey(null)}
    >
      {order.map((i) => (
        <div
          key={keys[i]}
          className="tree-slot"
          data-index={i}
          data-key={keys[i]}
          style={{ position: "absolute", top: i * rowHeight, left: 0, right: 0 }}
        >
          {renderRow(i)}
        </div>
      ))}
    </div>
  );
}
