// The whole page over the sources, with the store and the boards reachable from the test: e2e/app.e2e.ts.
import * as store from "../../src/store";
import * as boards from "../../src/boards";
import * as pdfExport from "../../src/pdf";
import { buildPrintDocument } from "../../src/pdf/renderPdf";
import { renderMarkdown } from "../../src/markdown";
import "../../src/main";

(window as unknown as { harness: unknown }).harness = {
  store,
  boards,
  pdf: { ...pdfExport, buildPrintDocument },
  renderMarkdown,
};
