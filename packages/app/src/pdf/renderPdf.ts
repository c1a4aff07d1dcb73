import { escapePdfHtml } from "./fileName";
import { flattenColors } from "./flattenColors";
import { contentHeightPx, contentWidthPx, marginPx, pageWidthPx, rasterScale } from "./pageGeometry";
import { collectTextSpans, pageShowsText, textOnPage } from "./inkCheck";
import { collectBreakCandidates, collectKeepWhole, computePageSlices } from "./pagination";
import { rasterBands } from "./rasterBands";
import { pdfPaletteStyle } from "./printTheme";
import { fitTablesToPage } from "./tableFit";

export const emptyRasterMessage = "Le rendu de la page est vide — la note est peut-être trop longue.";
export const noCanvasMessage = "Canvas 2D indisponible.";

/** Resolves once every image has loaded or failed: a broken image must not hold the export back. */
function imagesSettled(root: HTMLElement): Promise<void> {
  const pending = Array.from(root.querySelectorAll("img")).filter((img) => !img.complete);
  return Promise.all(
    pending.map(
      (img) =>
        new Promise<void>((resolve) => {
          img.addEventListener("load", () => resolve(), { once: true });
          img.addEventListener("error", () => resolve(), { once: true });
        }),
    ),
  ).then(() => undefined);
}

/** The off-screen container and the document inside it, laid out at the width of the page's text area. */
export function buildPrintDocument(title: string, html: string, className: string, withTitle: boolean) {
  const container = document.createElement("div");
  // Off-screen and never part of what the user selects.
  container.style.cssText = `position:fixed;left:-10000px;top:0;width:${contentWidthPx}px;background:#ffffff;user-select:none;`;
  const doc = document.createElement("div");
  doc.className = `pdf-doc ${className}`;
  doc.style.cssText =
    pdfPaletteStyle() +
    `width:${contentWidthPx}px;background:#fff;color:#1a1d24;box-sizing:border-box;font-family:var(--ui-font);`;
  const heading = withTitle ? `<h1 style="margin:0 0 16px;color:#0a0c11;">${escapePdfHtml(title)}</h1>` : "";
  doc.innerHTML = heading + html;
  container.appendChild(doc);
  return { container, doc };
}

/** Lets the page paint the progress shown between two bands before the next one holds the thread. */
const nextFrame = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Called after each page is placed: pages done so far, and the document's page count. */
export type PdfProgress = (page: number, pages: number) => void;

/**
 * Lays the HTML out off-screen, rasterises it band by band within the web view's canvas limits, and
 * places it on A4 pages cut at block edges. The result is an image-only PDF. A page whose image shows no
 * ink where the layout has text fails the export instead of producing a blank file. The container leaves
 * the page whatever happens.
 */
export async function renderPdf(
  title: string,
  html: string,
  className: string,
  withTitle: boolean,
  onProgress: PdfProgress = () => {},
): Promise<Uint8Array> {
  const [{ default: html2canvas }, { jsPDF }] = await Promise.all([import("html2canvas"), import("jspdf")]);
  const { container, doc } = buildPrintDocument(title, html, className, withTitle);
  document.body.appendChild(container);
  try {
    // A closed toggle would hide its content from the paper for good.
    for (const details of Array.from(doc.querySelectorAll("details"))) details.open = true;
    fitTablesToPage(doc);
    await imagesSettled(container);

    const height = Math.max(doc.scrollHeight, 1);
    const scale = rasterScale(height);
    const slices = computePageSlices(height, collectBreakCandidates(doc), contentHeightPx, collectKeepWhole(doc));
    const text = collectTextSpans(doc);
    const canvasWidth = Math.floor(contentWidthPx * scale);
    const bands = rasterBands(slices, scale, canvasWidth);

    const pdf = new jsPDF({ unit: "pt", format: "a4", compress: true });
    const pageWidth = pdf.internal.pageSize.getWidth();
    const k = pageWidth / pageWidthPx; // points per CSS pixel
    const margin = marginPx * k;
    const imageWidth = pageWidth - 2 * margin;

    // One scratch canvas for every page keeps memory flat on long documents.
    const scratch = document.createElement("canvas");
    const ctx = scratch.getContext("2d", { willReadFrequently: true });
    if (!ctx) throw new Error(noCanvasMessage);
    let placed = 0;
    for (const band of bands) {
      const canvas = await html2canvas(doc, {
        scale,
        backgroundColor: "#ffffff",
        useCORS: true,
        logging: false,
        windowWidth: contentWidthPx,
        width: contentWidthPx,
        y: band.top,
        height: band.bottom - band.top,
        // The copy the rasteriser reads, pseudo-elements already turned into elements: its colours made plain.
        onclone: (_doc, element) => flattenColors(element),
      });
      if (canvas.width === 0 || canvas.height === 0) throw new Error(emptyRasterMessage);
      for (const [a, b] of band.slices) {
        const sourceTop = Math.round((a - band.top) * scale);
        const sourceHeight = Math.max(1, Math.round((b - a) * scale));
        scratch.width = canvas.width;
        scratch.height = sourceHeight;
        ctx.fillStyle = "#ffffff";
        ctx.fillRect(0, 0, scratch.width, scratch.height);
        ctx.drawImage(canvas, 0, sourceTop, canvas.width, sourceHeight, 0, 0, canvas.width, sourceHeight);
        if (!pageShowsText(ctx, scratch.width, scale, textOnPage(text, [a, b]))) throw new Error(emptyRasterMessage);
        if (placed > 0) pdf.addPage();
        pdf.addImage(scratch, "PNG", margin, margin, imageWidth, (b - a) * k, undefined, "FAST");
        placed += 1;
        onProgress(placed, slices.length);
      }
      // The band's pixels are not needed any more; freeing them now keeps a long export's memory flat.
      canvas.width = canvas.height = 0;
      await nextFrame();
    }
    return new Uint8Array(pdf.output("arraybuffer"));
  } finally {
    container.remove();
  }
}
