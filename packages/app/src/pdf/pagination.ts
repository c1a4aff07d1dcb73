import { contentHeightPx, maxPages } from "./pageGeometry";

/** A place where a page may end: the bottom edge of a block, in pixels from the document's top. */
export interface BreakCandidate {
  y: number;
  /** a heading: ending a page right after it would leave it alone at the bottom */
  orphan: boolean;
}

/** One page's band of the rendered document, [start, end] in pixels. */
export type PageSlice = [number, number];

const headingTags = new Set(["H1", "H2", "H3", "H4", "H5", "H6"]);
const maxDepth = 8;

function isBlock(el: Element): boolean {
  if (el.getBoundingClientRect().height === 0) return false;
  const display = getComputedStyle(el).display;
  return display !== "inline" && display !== "none";
}

/**
 * Every visible block's bottom edge, nested blocks included down to eight levels, sorted from the top.
 * Nested blocks matter: a long list or quote must be cut between its items, not only around it.
 */
export function collectBreakCandidates(doc: HTMLElement): BreakCandidate[] {
  const top = doc.getBoundingClientRect().top;
  const found: BreakCandidate[] = [];
  const visit = (parent: Element, depth: number) => {
    for (const child of Array.from(parent.children)) {
      if (!isBlock(child)) continue;
      if (depth < maxDepth && Array.from(child.children).some(isBlock)) visit(child, depth + 1);
      found.push({ y: Math.round(child.getBoundingClientRect().bottom - top), orphan: headingTags.has(child.tagName) });
    }
  };
  visit(doc, 0);
  // Array.prototype.sort is stable, so equal edges keep document order.
  return found.sort((a, b) => a.y - b.y);
}

/**
 * Cuts a document of height `total` into pages of at most `pageHeight` pixels. Each page ends at the
 * lowest block edge that fits, preferring any other block to a heading so a heading moves to the next page
 * with its text; with no edge in the window, the page is cut through whatever lies there.
 */
export function computePageSlices(total: number, candidates: BreakCandidate[], pageHeight = contentHeightPx): PageSlice[] {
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
    let cut = (lastBody ?? last)?.y ?? end;
    if (cut <= start) cut = end;
    slices.push([start, cut]);
    start = cut;
  }
  return slices;
}
