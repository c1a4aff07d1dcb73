import { contentHeightPx, maxPages } from "./pageGeometry";

/** A place where a page may end: the bottom edge of a block, in pixels from the document's top. */
export interface BreakCandidate {
  y: number;
  /** a heading: ending a page right after it would leave it alone at the bottom */
  orphan: boolean;
}

/** One page's band of the rendered document, [start, end] in pixels. */
export type PageSlice = [number, number];

/** A vertical band of the rendered document, [top, bottom] in pixels from its top. */
export type Span = [number, number];

const headingTags = new Set(["H1", "H2", "H3", "H4", "H5", "H6"]);
const maxDepth = 8;
/** Boxes a page must not end inside unless they are taller than a page: a card, a table row, a picture. */
const keepWholeSelector = ".print-card, tr, img, svg";

function isBlock(el: Element): boolean {
  if (el.getBoundingClientRect().height === 0) return false;
  const display = getComputedStyle(el).display;
  return display !== "inline" && display !== "none";
}

/** Out of the flow (a code block's label and copy button): its edge says nothing about where text ends. */
function isOutOfFlow(el: Element): boolean {
  const style = getComputedStyle(el);
  return style.position === "absolute" || style.position === "fixed" || (style.float !== "none" && style.float !== "");
}

/** Overlapping or touching bands merged into one, sorted from the top. */
export function mergeSpans(spans: Span[]): Span[] {
  const sorted = spans.filter(([t, b]) => b > t).sort((a, b) => a[0] - b[0]);
  const out: Span[] = [];
  for (const [t, b] of sorted) {
    const last = out[out.length - 1];
    if (last && t <= last[1]) last[1] = Math.max(last[1], b);
    else out.push([t, b]);
  }
  return out;
}

/** The bands of the client rectangles a range's content draws in, relative to `top`. */
export function rangeSpans(node: Node, top: number): Span[] {
  const range = node.ownerDocument!.createRange();
  range.selectNodeContents(node);
  // Not every engine used in tests lays out ranges; no rectangles then means no line to keep whole.
  if (typeof range.getClientRects !== "function") return [];
  return Array.from(range.getClientRects())
    .filter((r) => r.height > 0)
    .map((r): Span => [r.top - top, r.bottom - top]);
}

/**
 * The lines of every preformatted block: a page may end between two of them, never through one. Their
 * text is split in many highlighted pieces, so the lines are read from where the pieces are drawn.
 */
function codeLines(doc: HTMLElement, top: number): Span[][] {
  return Array.from(doc.querySelectorAll("pre")).map((pre) => mergeSpans(rangeSpans(pre, top)));
}

/** Boxes no page may end inside (unless taller than a page): cards, table rows, pictures and code lines. */
export function collectKeepWhole(doc: HTMLElement): Span[] {
  const top = doc.getBoundingClientRect().top;
  const boxes = Array.from(doc.querySelectorAll(keepWholeSelector), (el): Span => {
    const r = el.getBoundingClientRect();
    return [r.top - top, r.bottom - top];
  });
  return [...boxes.filter(([t, b]) => b > t), ...codeLines(doc, top).flat()];
}

function insideKept(y: number, keep: Span[], pageHeight: number): boolean {
  return keep.some(([t, b]) => b - t <= pageHeight && t < y && y < b);
}

/**
 * Every visible block's bottom edge, nested blocks included down to eight levels, and the gaps between the
 * lines of code blocks, sorted from the top. Nested blocks matter: a long list or quote must be cut between
 * its items, not only around it. An edge that lies inside a box to keep whole (a card beside a shorter
 * one in the next column, a line of code under its language label) is no place to end a page.
 */
export function collectBreakCandidates(doc: HTMLElement, pageHeight = contentHeightPx): BreakCandidate[] {
  const top = doc.getBoundingClientRect().top;
  const found: BreakCandidate[] = [];
  const visit = (parent: Element, depth: number) => {
    for (const child of Array.from(parent.children)) {
      if (!isBlock(child) || isOutOfFlow(child)) continue;
      if (depth < maxDepth && Array.from(child.children).some(isBlock)) visit(child, depth + 1);
      found.push({ y: Math.round(child.getBoundingClientRect().bottom - top), orphan: headingTags.has(child.tagName) });
    }
  };
  visit(doc, 0);
  for (const lines of codeLines(doc, top)) {
    for (let i = 1; i < lines.length; i++) found.push({ y: Math.round((lines[i - 1][1] + lines[i][0]) / 2), orphan: false });
  }
  const keep = collectKeepWhole(doc);
  // Right above a card is a place to end a page too: beside other columns, its top may be the only edge
  // that lies inside no other card.
  for (const el of Array.from(doc.querySelectorAll(".print-card"))) {
    found.push({ y: Math.floor(el.getBoundingClientRect().top - top), orphan: false });
  }
  // Array.prototype.sort is stable, so equal edges keep document order.
  return found.filter((c) => !insideKept(c.y, keep, pageHeight)).sort((a, b) => a.y - b.y);
}

/**
 * Cuts a document of height `total` into pages of at most `pageHeight` pixels. Each page ends at the
 * lowest block edge that fits, preferring any other block to a heading so a heading moves to the next page
 * with its text; with no edge in the window, the page is cut through whatever lies there, though above a
 * box to keep whole that the window would slice (a card, a line of code) when that box starts below the
 * page's top.
 */
export function computePageSlices(
  total: number,
  candidates: BreakCandidate[],
  pageHeight = contentHeightPx,
  keep: Span[] = [],
): PageSlice[] {
  const slices: PageSlice[] = [];
  let start = 0;
  while (start < total && slices.length < maxPages) {
    const end = start + pageHeight;
    if (end >= total) {
      slices.push([start, total]);
      break;
    }
    let last: BreakCandidate | null = null;
    let lastBody: BreakCandidate | null = null;
    for (const c of candidates) {
      if (c.y <= start) continue;
      if (c.y > end) break;
      last = c;
      if (!c.orphan) lastBody = c;
    }
    let cut = (lastBody ?? last)?.y ?? start;
    if (cut <= start) cut = forcedCut(start, end, keep, pageHeight);
    slices.push([start, cut]);
    start = cut;
  }
  return slices;
}

/**
 * Where a window with no usable edge ends: at its bottom, unless that slices a box to keep whole; then at
 * the top of a box within the window where the fewest such boxes are sliced (the lowest of those), so a
 * card moves whole to the next page whenever the columns beside it leave room.
 */
function forcedCut(start: number, end: number, keep: Span[], pageHeight: number): number {
  const near = keep.filter(([t, b]) => b - t <= pageHeight && b > start && t < end);
  const sliced = (y: number) => near.reduce((n, [t, b]) => (t < y && y < b ? n + 1 : n), 0);
  let best = end;
  let fewest = sliced(end);
  if (fewest === 0) return end;
  for (const [t] of near) {
    const y = Math.floor(t);
    if (y <= start || y >= end) continue;
    const n = sliced(y);
    if (n < fewest || (n === fewest && y > best)) {
      best = y;
      fewest = n;
    }
  }
  return best;
}
