import { useLayoutEffect, type RefObject } from "react";

/**
 * Gives the focus back, when a dialog closes, to the element that had it when the dialog opened (the
 * editor, a sidebar row, a button), unless the closing action put it somewhere else itself.
 */
export function useReturnFocus(dialog: RefObject<HTMLElement>): void {
  useLayoutEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = dialog.current;
    return () => {
      if (!opener || opener === document.body || !opener.isConnected) return;
      const now = document.activeElement;
      const lost = now === null || now === document.body || (root !== null && root.contains(now));
      if (lost) opener.focus({ preventScroll: true });
    };
  }, [dialog]);
}
