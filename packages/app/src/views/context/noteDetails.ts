/** Words of a note as stored: runs of non-space, Markdown marks and front matter included. */
export function wordCount(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : trimmed.split(/\s+/).length;
}

const dateFormat = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short", year: "numeric" });

export function formatDay(time: number): string {
  return dateFormat.format(new Date(time));
}

export const previewLength = 800;

/** The Markdown a backlink's hover card renders: at most the first 800 characters, then "…". */
export function previewMarkdown(text: string): string {
  return text.length > previewLength ? `${text.slice(0, previewLength)}\n\n…` : text;
}

/** The card's top: the row's top, but never closer than 320 pixels to the window's bottom. */
export function hoverCardTop(rowTop: number, windowHeight: number): number {
  return Math.min(rowTop, windowHeight - 320);
}
