// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { contentHeightPx, contentWidthPx, marginPx, pageHeightPx, rasterScale } from "./pageGeometry";
import { collectBreakCandidates, computePageSlices, type BreakCandidate } from "./pagination";

const P = 935;
const body = (y: number): BreakCandidate => ({ y, orphan: false });
const heading = (y: number): BreakCandidate => ({ y, orphan: true });

describe("page geometry", () => {
  it("derives the A4 text area from the paper and its 2.5 cm margins", () => {
    expect([pageHeightPx, marginPx, contentWidthPx, contentHeightPx]).toEqual([1123, 94, 606, 935]);
  });

  it.each([
    [1, 2],
    [8000, 2],
    [10000, 1.6],
    [16000, 1],
    [40000, 1],
  ])("a document %i px high is rasterised at %f", (h, scale) => {
    expect(rasterScale(h)).toBeCloseTo(scale, 10);
  });
});

describe("computePageSlices", () => {
  it.each<[string, number, BreakCandidate[], [number, number][]]>([
    ["a document exactly one page high", 935, [body(400), body(935)], [[0, 935]]],
    ["one pixel more needs a second page", 936, [body(400), body(936)], [[0, 400], [400, 936]]],
    ["the lowest block edge that fits ends the page", 2000, [body(300), body(900), body(1700)], [[0, 900], [900, 1700], [1700, 2000]]],
    [
      "a heading last in the window moves to the next page with its text",
      1500,
      [body(800), heading(900), body(1400)],
      [[0, 800], [800, 1500]],
    ],
    ["a window whose only edge is a heading ends after it", 1500, [heading(900), body(1400)], [[0, 900], [900, 1500]]],
    ["no edge in the window: cut exactly at start + 935", 3000, [body(2900)], [[0, 935], [935, 1870], [1870, 2805], [2805, 3000]]],
    ["edges at or above the start do not count", 1900, [body(935), body(935), body(1000)], [[0, 935], [935, 1000], [1000, 1900]]],
    ["an edge one pixel below the window is left to the next page", 1900, [body(936)], [[0, 935], [935, 936], [936, 1871], [1871, 1900]]],
  ])("%s", (_name, total, candidates, slices) => {
    expect(computePageSlices(total, candidates, P)).toEqual(slices);
  });

  it("stops at 2000 pages, leaving the rest of a runaway document out", () => {
    const slices = computePageSlices(10 * 2000 * P, [], P);
    expect(slices).toHaveLength(2000);
    expect(slices[1999]).toEqual([1999 * P, 2000 * P]);
  });

  it("pages follow one another without gap or overlap", () => {
    const candidates = [...Array(60).keys()].map((i) => (i % 7 === 3 ? heading(i * 97 + 40) : body(i * 97 + 40)));
    const slices = computePageSlices(6000, candidates, P);
    expect(slices[0][0]).toBe(0);
    expect(slices.at(-1)![1]).toBe(6000);
    for (let i = 1; i < slices.length; i++) expect(slices[i][0]).toBe(slices[i - 1][1]);
    for (const [a, b] of slices) {
      expect(b - a).toBeGreaterThan(0);
      expect(b - a).toBeLessThanOrEqual(P);
    }
  });
});

describe("collectBreakCandidates", () => {
  // jsdom lays nothing out: each element states its box as data-top / data-h, relative to the page.
  afterEach(() => vi.restoreAllMocks());
  function boxes() {
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const top = Number(this.getAttribute("data-top") ?? 0);
      const h = Number(this.getAttribute("data-h") ?? 0);
      return { top, bottom: top + h, height: h, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
    });
  }

  it("offers every visible block's bottom, nested ones too, marks headings, skips inline and hidden ones", () => {
    boxes();
    const doc = document.createElement("div");
    doc.setAttribute("data-top", "100");
    doc.innerHTML = `
      <h2 data-top="100" data-h="30">Titre</h2>
      <p data-top="130" data-h="40.4">Texte <span style="display:inline" data-top="130" data-h="20">x</span></p>
      <ul data-top="170" data-h="60">
        <li data-top="170" data-h="30">un</li>
        <li data-top="200" data-h="30">deux</li>
      </ul>
      <div style="display:none" data-top="230" data-h="50"></div>
      <div data-top="230" data-h="0"></div>
      <h3 data-top="230" data-h="20.6">Fin</h3>`;
    document.body.appendChild(doc);
    expect(collectBreakCandidates(doc)).toEqual([
      heading(30),
      body(70),
      body(100), // first item
      body(130), // second item, then the list itself at the same edge
      body(130),
      heading(151),
    ]);
    doc.remove();
  });

  it("stops descending after eight levels of nesting", () => {
    boxes();
    const doc = document.createElement("div");
    let inner = `<p data-top="0" data-h="10">fond</p>`;
    for (let i = 0; i < 10; i++) inner = `<div data-top="0" data-h="${20 + i}">${inner}</div>`;
    doc.innerHTML = inner;
    document.body.appendChild(doc);
    // the ten wrappers are 29 … 20 px high from the outside in: depths 0 to 8 are visited, so the
    // innermost wrapper and its paragraph are not
    expect(collectBreakCandidates(doc).map((c) => c.y)).toEqual([21, 22, 23, 24, 25, 26, 27, 28, 29]);
    doc.remove();
  });
});

describe("boxes kept whole", () => {
  afterEach(() => vi.restoreAllMocks());
  function boxes() {
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const top = Number(this.getAttribute("data-top") ?? 0);
      const h = Number(this.getAttribute("data-h") ?? 0);
      return { top, bottom: top + h, height: h, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
    });
  }

  it("an edge inside a card of the next column, or of an out-of-flow label, is no candidate", () => {
    boxes();
    const doc = document.createElement("div");
    doc.innerHTML = `
      <div class="print-board" data-top="0" data-h="400">
        <div class="print-col" data-top="0" data-h="400">
          <div class="print-card" data-top="10" data-h="100">a</div>
          <div class="print-card" data-top="110" data-h="100">b</div>
        </div>
        <div class="print-col" data-top="0" data-h="400">
          <div class="print-card" data-top="10" data-h="150">c</div>
          <div class="print-card" data-top="160" data-h="240">d</div>
        </div>
      </div>
      <div class="code-block" data-top="400" data-h="300">
        <div class="code-tools" style="position:absolute" data-top="412" data-h="20"><span>ts</span></div>
        <pre data-top="400" data-h="300">x</pre>
      </div>`;
    document.body.appendChild(doc);
    // 110 and 210 fall inside the second column's cards, 160 inside the first's; the label's bottom (432)
    // is out of the flow; the cards' tops at 10 are free, 110 and 160 are not
    expect(collectBreakCandidates(doc).map((c) => c.y)).toEqual([10, 10, 400, 400, 400, 400, 700, 700]);
    doc.remove();
  });

  it.each<[string, number, BreakCandidate[], [number, number][], [number, number][]]>([
    ["a forced cut moves above the card it would slice", 2000, [], [[800, 1000]], [[0, 800], [800, 1735], [1735, 2000]]],
    ["a card taller than a page is cut through", 2500, [], [[100, 1200]], [[0, 935], [935, 1870], [1870, 2500]]],
    ["stacked cards each start a page", 2000, [], [[0, 500], [500, 1400], [1400, 1900]], [[0, 500], [500, 1400], [1400, 2000]]],
    [
      "beside another column, the top that slices the fewest cards",
      1500,
      [],
      // every top in the window slices one card of the other column, the bottom two: the lowest top wins
      [[0, 300], [306, 900], [906, 1400], [0, 850], [856, 1300]],
      [[0, 906], [906, 1500]],
    ],
  ])("%s", (_name, total, candidates, keep, slices) => {
    expect(computePageSlices(total, candidates, P, keep)).toEqual(slices);
  });
});
