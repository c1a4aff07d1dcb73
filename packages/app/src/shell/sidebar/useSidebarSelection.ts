import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { confirmDeleteSelection } from "../../views/noteCommands";
import { clickSelection, selectionKeyAction, visibleSelection } from "./selection";

function isEditable(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || (el as HTMLElement).isContentEditable;
}

/**
 * The sidebar's selection of rows: clicks with Shift and Mod, the keys that clear or delete it, and the
 * rule that a row out of sight leaves it. `visibleKeys` are the rows the user can see, in page order.
 */
export function useSidebarSelection(visibleKeys: readonly string[]) {
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const anchor = useRef<string | null>(null);

  const clearSelection = useCallback(() => {
    setSelection(new Set());
    anchor.current = null;
  }, []);

  const deleteSelected = useCallback(async () => {
    if (await confirmDeleteSelection(selection)) clearSelection();
  }, [selection, clearSelection]);

  useEffect(() => {
    if (selection.size === 0) return;
    const onKey = (e: KeyboardEvent) => {
      const inDialog = e.target instanceof Element && e.target.closest(".modal-backdrop") !== null;
      const action = selectionKeyAction(e.key, { typing: isEditable(document.activeElement), inDialog });
      if (action === "clear") clearSelection();
      else if (action === "delete") {
        e.preventDefault();
        void deleteSelected();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [selection, clearSelection, deleteSelected]);

  // A row that goes out of sight (its section closed, its folder collapsed, moved elsewhere) leaves the
  // selection: the bar and "Supprimer" act only on what the user can see.
  useEffect(() => {
    setSelection((current) => visibleSelection(current, visibleKeys));
  }, [visibleKeys]);

  const onSelectableClick = (e: MouseEvent, key: string, activate: () => void) => {
    const mods = { shift: e.shiftKey, mod: e.metaKey || e.ctrlKey };
    if (mods.shift || mods.mod) e.preventDefault();
    const out = clickSelection({ selection, anchor: anchor.current }, key, visibleKeys, mods);
    setSelection(out.selection);
    anchor.current = out.anchor;
    if (out.activate) activate();
  };

  return { selection, setSelection, clearSelection, onSelectableClick };
}
