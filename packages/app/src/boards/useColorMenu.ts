import { useEffect, useState } from "react";

/** Which column's colour menu is open; a press anywhere outside the menus and their dots, or Escape, closes it. */
export function useColorMenu() {
  const [colorMenu, setColorMenu] = useState<string | null>(null);
  useEffect(() => {
    if (colorMenu === null) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Element | null;
      if (!target?.closest?.(".kanban-color-pop, .kanban-col-dot")) setColorMenu(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setColorMenu(null);
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [colorMenu]);
  return [colorMenu, setColorMenu] as const;
}
