import { loadCore } from "../bridge/loadCore";
import { downloadBlob } from "../ui/download";
import { focusSpot, returnFocus } from "../ui/focusSpot";
import { isDesktop } from "../ui/platform";

/**
 * Hands a finished PDF over: on the desktop the host asks where to save it and writes it (a cancelled
 * dialog is not a failure, so its answer is ignored); in a browser it becomes a download of the same name.
 * On the desktop a failure rejects with the host's text. However the save ends, the keyboard goes back
 * to where the user was before the dialog took it.
 */
export async function savePdf(fileName: string, bytes: Uint8Array): Promise<void> {
  const spot = focusSpot(document, true);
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
