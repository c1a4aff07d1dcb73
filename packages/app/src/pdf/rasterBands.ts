import type { PageSlice } from "./pagination";

/**
 * The tallest canvas a band is rasterised into, in canvas pixels, and the largest area. Chromium leaves
 * canvases taller than 32,767 px undrawn, WebKit's accelerated canvases stop at the graphics card's texture
 * size (8,192 px on many), and some engines cap the area near 4,096 × 4,096: a band stays within all three.
 */
export const maxBandHeightPx = 8192;
export const maxBandAreaPx = 4096 * 4096;

/** A band of whole pages rasterised at once: [top, bottom] in CSS pixels and the pages it holds. */
export interface RasterBand {
  top: number;
  bottom: number;
  slices: PageSlice[];
}

/**
 * Groups consecutive pages into bands whose canvas (`canvasWidth` × height × `scale`) stays within the
 * limits, so every page is drawn from exactly one band. A page is never split: the limits hold several.
 */
export function rasterBands(slices: PageSlice[], scale: number, canvasWidth: number): RasterBand[] {
  const maxRows = Math.min(maxBandHeightPx, Math.floor(maxBandAreaPx / Math.max(1, canvasWidth)));
  const bands: RasterBand[] = [];
  let band: RasterBand | null = null;
  for (const slice of slices) {
    if (band && Math.ceil((slice[1] - band.top) * scale) <= maxRows) {
      band.bottom = slice[1];
      band.slices.push(slice);
    } else {
      band = { top: slice[0], bottom: slice[1], slices: [slice] };
      bands.push(band);
    }
  }
  return bands;
}
