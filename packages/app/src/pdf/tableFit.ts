/**
 * Paper cannot scroll sideways: a table whose whole words do not fit the page's width is printed in
 * smaller type until they do, down to `minTableScale` of the text's size; only a table still too wide
 * at that size may break its words anywhere.
 */
export const minTableScale = 0.6;
const rounds = 5;

/** The next type scale for a table `width` wide on a page `available` wide, printed at `scale` now. */
export function nextTableScale(width: number, available: number, scale: number): number {
  if (width <= available) return scale;
  // The padding and borders do not shrink with the type: aim a little under the exact ratio.
  return Math.max(minTableScale, Math.floor(scale * (available / width) * 0.98 * 100) / 100);
}

/** Fits each table of the laid-out print document to its width. */
export function fitTablesToPage(doc: HTMLElement): void {
  const available = doc.clientWidth;
  for (const table of Array.from(doc.querySelectorAll<HTMLTableElement>("table"))) {
    let scale = 1;
    for (let round = 0; round < rounds; round++) {
      const next = nextTableScale(table.getBoundingClientRect().width, available, scale);
      if (next === scale) break;
      scale = next;
      table.style.fontSize = `${scale}em`;
    }
    if (table.getBoundingClientRect().width > available + 0.5) table.classList.add("pdf-table-squeezed");
  }
}
