import { useLayoutEffect, type RefObject } from "react";
import { focusSpot, returnFocus } from "./focusSpot";

/**
 * Gives the focus back, when a dialog closes, to the element that had it when the dialog opened (the
 * editor, a sidebar row, a button), unless the closing action put it somewhere else itself.
 */
export function useReturnFocus(dialog: RefObject<HTMLElement>): void {
  useLayoutEffect(() => {
    const opener = focusSpot(document, false);
    const root = dialog.current;
    return () => returnFocus(opener, root);
  }, [dialog]);
}
