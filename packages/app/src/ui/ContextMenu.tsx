import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { holdTooltips } from "./tooltipHold";
import { useReturnFocus } from "./useReturnFocus";

export interface ContextMenuItem {
  label: string;
  icon?: ReactNode;
  onClick?: () => void;
  danger?: boolean;
  separator?: boolean;
}

export interface ContextMenuProps {
  items: ContextMenuItem[];
  x: number;
  y: number;
  onClose: () => void;
}

const edgeMargin = 8;

/** Up and Down (round the ends), Home and End move the focus among the menu's items. */
function moveAmongItems(e: ReactKeyboardEvent<HTMLDivElement>) {
  const items = [...e.currentTarget.querySelectorAll<HTMLElement>(".menu-item")];
  if (items.length === 0) return;
  const at = items.indexOf(document.activeElement as HTMLElement);
  let next: number;
  if (e.key === "ArrowDown") next = at < 0 ? 0 : (at + 1) % items.length;
  else if (e.key === "ArrowUp") next = at < 0 ? items.length - 1 : (at - 1 + items.length) % items.length;
  else if (e.key === "Home") next = 0;
  else if (e.key === "End") next = items.length - 1;
  else if (e.key === "Tab") {
    e.preventDefault(); // the menu holds the focus until it closes
    return;
  } else return;
  e.preventDefault();
  items[next].focus();
}

/** The page's one floating menu, kept inside the window. */
export function ContextMenu({ items, x, y, onClose }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: x, top: y });
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    let left = x;
    let top = y;
    if (x + rect.width > window.innerWidth) left = Math.max(edgeMargin, window.innerWidth - rect.width - edgeMargin);
    if (y + rect.height > window.innerHeight) top = Math.max(edgeMargin, window.innerHeight - rect.height - edgeMargin);
    // Measured right after the render that placed it, again if it is opened elsewhere.
    setPos((p) => (p.left === left && p.top === top ? p : { left, top }));
  }, [x, y]);

  useLayoutEffect(() => {
    // The pressed row's native tooltip would come up over the menu's first items: hold it back while open.
    const menu = ref.current;
    if (typeof document.elementsFromPoint !== "function") return;
    const under = document.elementsFromPoint(x, y).find((el) => !menu?.contains(el));
    const titled = under?.closest<HTMLElement>("[title]");
    const title = titled?.getAttribute("title");
    if (!titled || title == null) return;
    titled.removeAttribute("title");
    return () => {
      if (!titled.hasAttribute("title")) titled.setAttribute("title", title);
    };
  }, [x, y]);

  useLayoutEffect(() => holdTooltips(), []);

  // Opened from the keyboard or the mouse, the keys act in the menu; closed, the focus goes back.
  useReturnFocus(ref);
  useEffect(() => {
    ref.current?.querySelector<HTMLElement>(".menu-item")?.focus({ preventScroll: true });
  }, []);

  useEffect(() => {
    // Capture phase: the menu closes before the pressed element's own handlers run.
    const onPress = (e: Event) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeRef.current();
    };
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey);
    };
  }, []);

  return createPortal(
    <div ref={ref} className="menu" role="menu" style={{ left: pos.left, top: pos.top }} onKeyDown={moveAmongItems}>
      {items.map((item, i) =>
        item.separator ? (
          <div key={i} className="menu-sep" role="separator" />
        ) : (
          <button
            key={i}
            type="button"
            className={item.danger ? "menu-item danger" : "menu-item"}
            role="menuitem"
            onClick={() => {
              onClose();
              item.onClick?.();
            }}
          >
            {item.icon ? <span className="menu-icon">{item.icon}</span> : null}
            {item.label}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
