/** The PDF's file name without its extension: no character a file system refuses, never empty. */
export function pdfFileName(title: string): string {
  const name = title.replace(/[\\/:*?"<>|]/g, "-").replace(/\s+/g, " ").trim();
  return name || "note";
}

/** A title as text inside the print markup. */
export function escapePdfHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}
