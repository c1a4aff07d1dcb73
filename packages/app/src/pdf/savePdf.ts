import { loadCore } from "../bridge/loadCore";
import { downloadBlob } from "../ui/download";
import { isDesktop } from "../ui/platform";

/** Where the keyboard was: the focused element and, inside it, the selection (an editor's caret). */
interface FocusSpot {
  element: HTMLElement;
  ranges: Range[];
}

function focusSpot(doc: Document): FocusSpot | null {
  const element = doc.activeElement;
  if (!(element instanceof HTMLElement) || element === doc.body) return null;
  const selection = doc.getSelection();
  const ranges: Range[] = [];
  for (let i = 0; selection && i < selection.rangeCount; i++) {
    const range = selection.getRangeAt(i);
    if (element.contains(range.commonAncestorContainer)) ranges.push(range.cloneRange());
  }
  return { element, ranges };
}

/**
 * Gives the keyboard back to `spot` once a dialog has taken it, unless the user has put it somewhere else
 * meanwhile: only a focus left on nothing (the page's body) or still on the same element is taken back.
 */
function returnFocus(spot: FocusSpot | null, doc: Document = document): void {
  if (!spot || !spot.element.isConnected) return;
  const now = doc.activeElement;
  if (now && now !== doc.body && now !== spot.element) return;
  spot.element.focus({ preventScroll: true });
  if (doc.activeElement !== spot.element || spot.ranges.length === 0) return;
  const selection = doc.getSelection();
  if (!selection) return;
  // The editor follows the page's selection, so putting the ranges back puts its caret back too.
  selection.removeAllRanges();
  for (const range of spot.ranges) selection.addRange(range);
}

/**
 * Hands a finished PDF over: on the desktop the host asks where to save it and writes it (a cancelled
 * dialog is not a failure, so its answer is ignored); in a browser it becomes a download of the same name.
 * On the desktop a failure rejects with the host's text. However the save ends, the keyboard goes back
 * to where the user was before the dialog took it.
 */
export async function savePdf(fileName: string, bytes: Uint8Array): Promise<void> {
  const spot = focusSpot(document);
  try {
    if (isDesktop) {
      const { invoke } = await loadCore();
      await invoke<boolean>("save_pdf", { defaultName: fileName, data: Array.from(bytes) });
      return;
    }
    downloadBlob(fileName, new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "application/pdf" }));
  } finally {
    returnFocus(spot);
  }
}
