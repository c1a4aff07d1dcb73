/** Where the keyboard was: the focused element and, when asked for, the selection inside it (an editor's caret). */
export interface FocusSpot {
  element: HTMLElement;
  ranges: Range[];
}

export function focusSpot(doc: Document, withSelection: boolean): FocusSpot | null {
  const element = doc.activeElement;
  if (!(element instanceof HTMLElement) || element === doc.body) return null;
  const selection = withSelection ? doc.getSelection() : null;
  const ranges: Range[] = [];
  for (let i = 0; selection && i < selection.rangeCount; i++) {
    const range = selection.getRangeAt(i);
    if (element.contains(range.commonAncestorContainer)) ranges.push(range.cloneRange());
  }
  return { element, ranges };
}

/**
 * Gives the keyboard back to `spot` once a dialog has taken it, unless the user has put it somewhere else
 * meanwhile: only a focus left on nothing (the page's body), on the same element or inside the closing
 * dialog `within` is taken back.
 */
export function returnFocus(spot: FocusSpot | null, within: HTMLElement | null = null, doc: Document = document): void {
  if (!spot || !spot.element.isConnected) return;
  const now = doc.activeElement;
  if (now && now !== doc.body && now !== spot.element && !within?.contains(now)) return;
  spot.element.focus({ preventScroll: true });
  if (doc.activeElement !== spot.element || spot.ranges.length === 0) return;
  const selection = doc.getSelection();
  if (!selection) return;
  // The editor follows the page's selection, so putting the ranges back puts its caret back too.
  selection.removeAllRanges();
  for (const range of spot.ranges) selection.addRange(range);
}
