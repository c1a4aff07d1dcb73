/**
 * PDF export in the browser build: the note menu, the board and the timeline each download a real,
 * paginated PDF named after what it prints, and the renderer cuts pages where the layout says.
 */
import { describe, expect, test } from "vitest";
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { openApp, type PdfHarness } from "./support/pdfApp";
import { chromiumWithSources } from "./support/suite";
import { signedInContext } from "./support/signedIn";

const suite = chromiumWithSources();

declare const harness: PdfHarness;

const open = (page: Page) => openApp(page, suite.site.url);

/** Pages of a PDF: jsPDF writes each page object in the clear, only its content streams are compressed. */
function pageCount(bytes: Buffer): number {
  return (bytes.toString("latin1").match(/\/Type \/Page\b(?!s)/g) ?? []).length;
}

async function download(page: Page, action: () => Promise<void>): Promise<{ name: string; bytes: Buffer }> {
  const [dl] = await Promise.all([page.waitForEvent("download"), action()]);
  const path = await dl.path();
  return { name: dl.suggestedFilename(), bytes: readFileSync(path) };
}

const paragraphs = (n: number) => Array.from({ length: n }, (_, i) => `Paragraphe ${i + 1} : ${"du texte ".repeat(30)}`).join("\n\n");

describe("PDF export in a browser", () => {
  test("the note menu downloads the note's body as a paginated PDF named after its title", async () => {
    const context = await signedInContext(suite.browser, { acceptDownloads: true });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await open(page);
    const md = `---\nstatut: brouillon\n---\n# Compte rendu\n\n${paragraphs(40)}\n`;
    await page.evaluate((content) => harness.store.createNote({ title: "Réunion: été/2026", content }), md);
    await page.click('.rail-btn[aria-label="Notes"]');
    await page.locator(".tree-item.note", { hasText: "Réunion: été/2026" }).first().click();
    await page.click('.note-actions [aria-label="Plus d\'actions"]');
    const file = await download(page, () => page.locator(".menu .menu-item", { hasText: "Exporter en PDF" }).click());

    expect(file.name).toBe("Réunion- été-2026.pdf");
    expect(file.bytes.subarray(0, 5).toString("latin1")).toBe("%PDF-");
    expect(pageCount(file.bytes)).toBeGreaterThanOrEqual(3);
    // the off-screen document is gone and nothing was reported
    expect(await page.locator(".pdf-doc").count()).toBe(0);
    expect(await page.locator(".dialog-card").count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  test("keys typed while an export runs never reach the note; the editor takes them again after", async () => {
    const context = await signedInContext(suite.browser, { acceptDownloads: true });
    const page = await context.newPage();
    await open(page);
    const md = `# Export\n\n${paragraphs(60)}\n`;
    const id = await page.evaluate((content) => harness.store.createNote({ title: "Pendant l'export", content }), md);
    await page.click('.rail-btn[aria-label="Notes"]');
    await page.locator(".tree-item.note", { hasText: "Pendant l'export" }).first().click();
    await page.click(".cm-content .cm-line >> nth=1");
    await page.keyboard.press("Control+End");

    // The export waits for its PDF libraries until the keys are typed: a fast machine would otherwise end
    // it before the last key.
    let release!: () => void;
    const typed = new Promise<void>((go) => (release = go));
    let held = 0;
    await page.route(/html2canvas|jspdf/, async (route) => {
      held++;
      await typed;
      await route.continue();
    });
    const saved = page.waitForEvent("download");
    // started the way the palette's command does: the editor still has the keyboard at that moment
    await page.evaluate((noteId) => void harness.pdf.exportNotePdf(noteId), id);
    await page.waitForFunction(() => harness.pdf.exportProgress().running);
    await page.keyboard.type("Compte rendu.pdf");
    await page.keyboard.press("Enter");
    // the keys above were typed during the export, not after it
    expect(await page.evaluate(() => harness.pdf.exportProgress().running)).toBe(true);
    expect(held).toBeGreaterThan(0);
    release();
    await saved;
    await page.waitForFunction(() => !harness.pdf.exportProgress().running);
    expect(await page.evaluate((noteId) => harness.store.getNoteContent(noteId), id)).toBe(md);

    await page.keyboard.type("suite");
    await expect.poll(() => page.evaluate((noteId) => harness.store.getNoteContent(noteId), id)).toBe(`${md}suite`);
    await context.close();
  });

  test("the pages are the ones the layout predicts; closed toggles print open; the title heading only when asked", async () => {
    const context = await signedInContext(suite.browser);
    const page = await context.newPage();
    await open(page);
    const result = await page.evaluate(async () => {
      const { renderMarkdown } = harness;
      const { buildPrintDocument } = harness.pdf;
      const html = renderMarkdown(
        ":::toggle Détails\n" + "Caché ".repeat(400) + "\n:::\n\n" + Array.from({ length: 30 }, (_, i) => `## Titre ${i}\n\n${"mot ".repeat(120)}`).join("\n\n"),
      );
      // Lay out the same document the way the renderer does, to know where its pages must end.
      const { container, doc } = buildPrintDocument("x", html, "markdown-body", false);
      document.body.appendChild(container);
      for (const d of Array.from(doc.querySelectorAll("details"))) d.open = true;
      const height = Math.max(doc.scrollHeight, 1);
      const slices = harness.pdf.computePageSlices(height, harness.pdf.collectBreakCandidates(doc));
      const closedHeight = (() => {
        for (const d of Array.from(doc.querySelectorAll("details"))) d.open = false;
        return doc.scrollHeight;
      })();
      const firstIsHeading = doc.firstElementChild?.tagName;
      container.remove();
      const bytes = await harness.pdf.renderPdf("Plan <v2>", html, "markdown-body", false);
      // colours the rasteriser cannot parse by itself, as the theme's tokens produce them
      const modern =
        '<p style="color: oklch(.5 .15 260); box-shadow: 0 0 0 2px color-mix(in oklch, red 40%, transparent)">Un paragraphe.</p>' +
        '<blockquote style="border-left: 3px solid color(srgb 0.2 0.4 0.6)">Cité</blockquote>';
      const titled = await harness.pdf.renderPdf("Plan <v2>", modern, "markdown-body", true);
      const latin = (b: Uint8Array) => Array.from(b, (c) => String.fromCharCode(c)).join("");
      return {
        expected: slices.length,
        openTaller: height > closedHeight + 200,
        firstIsHeading,
        pages: (latin(bytes).match(/\/Type \/Page\b(?!s)/g) ?? []).length,
        titledPages: (latin(titled).match(/\/Type \/Page\b(?!s)/g) ?? []).length,
        leftovers: document.querySelectorAll(".pdf-doc").length,
      };
    });
    expect(result.openTaller).toBe(true);
    expect(result.firstIsHeading).not.toBe("H1");
    expect(result.expected).toBeGreaterThanOrEqual(4);
    expect(result.pages).toBe(result.expected);
    expect(result.titledPages).toBe(1);
    expect(result.leftovers).toBe(0);
    await context.close();
  });

  test("the board and the timeline download under their own names", async () => {
    const context = await signedInContext(suite.browser, { acceptDownloads: true });
    const page = await context.newPage();
    await open(page);
    await page.evaluate(() => {
      const today = new Date();
      const iso = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
      const later = new Date(today.getTime() + 20 * 86_400_000);
      harness.boards.createBoardFromSpec({
        name: "Sprint: 12",
        columns: [
          { title: "À faire", color: "bleu", cards: [{ title: "Maquettes", content: "", start: iso(today), due: iso(later) }] },
          { title: "Fait", color: "", cards: [{ title: "Brief", content: "- [x] relu", start: "", due: iso(today) }] },
        ],
      });
    });
    await page.click('.rail-btn[aria-label="Tableaux Kanban"]');
    await page.waitForSelector(".kanban-tab.active");
    const board = await download(page, () => page.click('.kanban-actions [aria-label="Exporter en PDF"]'));
    expect(board.name).toBe("Sprint- 12.pdf");
    expect(board.bytes.subarray(0, 5).toString("latin1")).toBe("%PDF-");
    expect(pageCount(board.bytes)).toBe(1);

    await page.click('.rail-btn[aria-label="Diagramme de Gantt"]');
    const gantt = await download(page, () => page.click('.gantt-actions [aria-label="Exporter en PDF"]'));
    expect(gantt.name).toBe("Gantt.pdf");
    expect(pageCount(gantt.bytes)).toBe(1);
    await context.close();
  });
});
