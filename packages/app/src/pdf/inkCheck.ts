import { mergeSpans, rangeSpans, type PageSlice, type Span } from "./pagination";

/**
 * Web views hand back a canvas of the requested size that they silently left undrawn when it was beyond
 * what they can paint, so a page image is checked for ink wherever the layout put text on it.
 */

/** The bands of the document that hold visible text, relative to its top. */
export function collectTextSpans(doc: HTMLElement): Span[] {
  const top = doc.getBoundingClientRect().top;
  const view = doc.ownerDocument.defaultView ?? window;
  const spans: Span[] = [];
  const walker = doc.ownerDocument.createTreeWalker(doc, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent?.trim()) continue;
    const parent = node.parentElement;
    if (parent && view.getComputedStyle(parent).visibility !== "visible") continue;
    spans.push(...rangeSpans(node, top));
  }
  return mergeSpans(spans);
}

/** The parts of the text bands that fall on one page, relative to the page's top. */
export function textOnPage(spans: Span[], [a, b]: PageSlice): Span[] {
  const out: Span[] = [];
  for (const [t, bottom] of spans) {
    const from = Math.max(t, a);
    const to = Math.min(bottom, b);
    if (to - from >= 1) out.push([from - a, to - a]);
  }
  return out;
}

/** Darker than any paper tint of the print palette: only glyphs, borders and pictures reach it. */
const inkLevel = 200;

/** Whether RGBA pixels hold anything darker than the paper. */
export function holdsInk(pixels: Uint8ClampedArray): boolean {
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i] < inkLevel || pixels[i + 1] < inkLevel || pixels[i + 2] < inkLevel) return true;
  }
  return false;
}

/**
 * Whether the page image drawn on `ctx` (`scale` canvas pixels per CSS pixel) shows ink in at least one of
 * the bands where the page has text; a page without text needs none. Stops at the first band with ink.
 */
export function pageShowsText(ctx: CanvasRenderingContext2D, width: number, scale: number, text: Span[]): boolean {
  if (text.length === 0) return true;
  const rows = ctx.canvas.height;
  for (const [t, b] of text) {
    const from = Math.max(0, Math.floor(t * scale));
    const to = Math.min(rows, Math.ceil(b * scale));
    if (to > from && holdsInk(ctx.getImageData(0, from, width, to - from).data)) return true;
  }
  return false;
}
