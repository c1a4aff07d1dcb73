import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { openApp, type PdfHarness } from "./support/pdfApp";
import { chromiumWithSources } from "./support/suite";
import { signedInContext } from "./support/signedIn";

// A wide table laid out for paper as the export lays it out: its words stay whole, its text as typed.

const suite = chromiumWithSources();
declare const harness: PdfHarness;

const wideTable = [
  "| Identifiant | Probabilité | Statut | Responsable | Échéance | Commentaire | Priorité |",
  "|---|---|---|---|---|---|---|",
  "| R-001 | Probabilité élevée | En cours | Marguerite Dupont | Décembre | Dépendance fournisseur | Haute |",
  "| R-002 | Faible | --- | Jean-Baptiste Lefèvre | Janvier | Vérification réglementaire | Moyenne |",
].join("\n");

/** Each word of every cell that the layout puts on more than one line. */
function wordsCut(page: Page, md: string): Promise<string[]> {
  return page.evaluate((md) => {
    const { container, doc } = harness.pdf.buildPrintDocument("x", harness.pdf.notePdfHtml(md), "markdown-body", false);
    document.body.appendChild(container);
    harness.pdf.fitTablesToPage(doc);
    const cut: string[] = [];
    for (const cell of doc.querySelectorAll("th, td")) {
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
        for (const m of node.data.matchAll(/\S+/g)) {
          const range = document.createRange();
          range.setStart(node, m.index);
          range.setEnd(node, m.index + m[0].length);
          const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          if (lines.size > 1) cut.push(m[0]);
        }
      }
    }
    container.remove();
    return cut;
  }, md);
}

describe("a seven-column table on paper", () => {
  test("keeps every word whole and shows the cells' text as typed", async () => {
    const context = await signedInContext(suite.browser);
    const page = await context.newPage();
    await openApp(page, suite.site.url);
    expect(await wordsCut(page, wideTable)).toEqual([]);
    const cells = await page.evaluate((md) => {
      const { container, doc } = harness.pdf.buildPrintDocument("x", harness.pdf.notePdfHtml(md), "markdown-body", false);
      document.body.appendChild(container);
      harness.pdf.fitTablesToPage(doc);
      const texts = [...doc.querySelectorAll("td")].map((td) => td.textContent);
      const fits = doc.querySelector("table")!.getBoundingClientRect().width <= doc.getBoundingClientRect().width + 0.5;
      container.remove();
      return { texts, fits };
    }, wideTable);
    expect(cells.texts).toContain("---");
    expect(cells.texts).toContain("Jean-Baptiste Lefèvre");
    expect(cells.fits).toBe(true);
    await context.close();
  });
});
