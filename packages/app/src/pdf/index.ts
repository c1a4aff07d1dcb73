export { exportPdf, exportNotePdf, notePdfHtml } from "./exportPdf";
export { renderPdf } from "./renderPdf";
export { savePdf } from "./savePdf";
export { collectBreakCandidates, collectKeepWhole, computePageSlices, type BreakCandidate, type PageSlice } from "./pagination";
export { escapePdfHtml, pdfFileName } from "./fileName";
export { pdfPalette } from "./printTheme";
export { ExportPdfButton } from "./ExportPdfButton";
export { exportProgress, exportProgressText, useExportProgress } from "./exportProgress";
export { fitTablesToPage } from "./tableFit";
