// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { holdsInk, textOnPage } from "./inkCheck";
import { maxBandHeightPx, rasterBands } from "./rasterBands";
import type { PageSlice } from "./pagination";

const pages = (n: number, h = 935): PageSlice[] => Array.from({ length: n }, (_, i) => [i * h, (i + 1) * h]);

describe("rasterBands", () => {
  it.each([
    // 175 pages of a 161,209 px note at the plain density: 8 pages (7,480 px) a band
    { name: "a very tall note at the plain density", slices: pages(175), scale: 1, width: 606, bands: 22, perBand: 8 },
    // at twice the density a band holds 4 pages (7,480 canvas px)
    { name: "a short note at twice the density", slices: pages(8), scale: 2, width: 1212, bands: 2, perBand: 4 },
    { name: "one page", slices: pages(1), scale: 2, width: 1212, bands: 1, perBand: 1 },
  ])("$name: whole pages, each band within the canvas limits", ({ slices, scale, width, bands, perBand }) => {
    const out = rasterBands(slices, scale, width);
    expect(out).toHaveLength(bands);
    expect(out[0].slices).toHaveLength(perBand);
    expect(out.flatMap((b) => b.slices)).toEqual(slices);
    for (const band of out) {
      expect(band.top).toBe(band.slices[0][0]);
      expect(band.bottom).toBe(band.slices[band.slices.length - 1][1]);
      expect((band.bottom - band.top) * scale).toBeLessThanOrEqual(maxBandHeightPx);
      expect((band.bottom - band.top) * scale * width).toBeLessThanOrEqual(4096 * 4096);
    }
  });
});

describe("ink check", () => {
  const pixels = (...rgb: [number, number, number][]) => new Uint8ClampedArray(rgb.flatMap(([r, g, b]) => [r, g, b, 255]));
  it.each([
    { name: "white paper", data: pixels([255, 255, 255], [255, 255, 255]), ink: false },
    { name: "the code block's tint", data: pixels([240, 242, 246], [246, 247, 249]), ink: false },
    { name: "one faint glyph pixel", data: pixels([255, 255, 255], [138, 146, 163]), ink: true },
    { name: "dark code text", data: pixels([43, 47, 82]), ink: true },
  ])("$name → $ink", ({ data, ink }) => {
    expect(holdsInk(data)).toBe(ink);
  });

  it("keeps the text bands that fall on a page, relative to its top", () => {
    expect(textOnPage([[10, 20], [900, 1000], [1200, 1300], [1869, 1871]], [935, 1870])).toEqual([[0, 65], [265, 365], [934, 935]]);
    expect(textOnPage([[10, 20]], [935, 1870])).toEqual([]);
  });
});
