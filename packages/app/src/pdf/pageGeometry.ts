/**
 * The A4 page in CSS pixels (96 per inch), as the page lays a document out before rasterising it.
 * Everything is derived from the paper size so the numbers stay consistent with each other.
 */
export const pageWidthPx = 794; // 210 mm
export const pageHeightPx = Math.round((pageWidthPx * 297) / 210); // 1123
export const marginPx = Math.round((2.5 / 2.54) * 96); // 2.5 cm on every side: 94
export const contentWidthPx = pageWidthPx - 2 * marginPx; // 606
export const contentHeightPx = pageHeightPx - 2 * marginPx; // 935

/** The raster's density budget: documents up to half of it are drawn at twice the density, taller ones thinner. */
export const rasterBudgetPx = 16000;
/** A runaway document stops here rather than producing a file nobody can open. */
export const maxPages = 2000;

/** Twice the density when the budget allows it, never less than the plain density. */
export function rasterScale(renderedHeight: number): number {
  return Math.max(1, Math.min(2, rasterBudgetPx / renderedHeight));
}
