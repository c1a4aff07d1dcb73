import { renderMarkdownAsTyped } from "../markdown";
import { alertDialog } from "../ui/dialogs";
import { frontmatterEnd, getNote, getNoteContent } from "../store";
import { exportProgress, setExportProgress } from "./exportProgress";
import { showExportStatus } from "./exportStatus";
import { pdfFileName } from "./fileName";
import { renderPdf } from "./renderPdf";
import { savePdf } from "./savePdf";
import "./pdf.css";

/** What a failure says: an Error's message, or the value itself (the host rejects with plain text). */
function failureText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/**
 * Renders the HTML to a PDF and saves it under the title's file name. Never rejects: a failure ends in
 * an alert, which is not awaited so the caller is not held until it is dismissed. One export runs at a
 * time: a call while one is running (a second click) is ignored, and its progress shows until it ends.
 */
export async function exportPdf(title: string, html: string, className = "markdown-body", withTitle = false): Promise<void> {
  if (exportProgress().running) return;
  setExportProgress({ running: true, page: 0, pages: 0, saving: false });
  const hideStatus = showExportStatus();
  try {
    const bytes = await renderPdf(title, html, className, withTitle, (page, pages) =>
      setExportProgress({ running: true, page, pages, saving: false }),
    );
    setExportProgress({ ...exportProgress(), saving: true });
    await savePdf(`${pdfFileName(title)}.pdf`, bytes);
  } catch (err) {
    void alertDialog({ title: "Export PDF", message: failureText(err) });
  } finally {
    hideStatus();
    setExportProgress(null);
  }
}

/** One note's body as a PDF: its properties block is left out, and no title heading is added. */
export async function exportNotePdf(noteId: string): Promise<void> {
  if (exportProgress().running) return;
  const note = getNote(noteId);
  if (!note) return;
  await exportPdf(note.title || "Sans titre", notePdfHtml(getNoteContent(noteId)));
}

/** A note's text as the PDF prints it: the body without its properties block, every character as typed. */
export function notePdfHtml(markdown: string): string {
  return renderMarkdownAsTyped(markdown.slice(frontmatterEnd(markdown)));
}
