/**
 * What the PDF pages show, read back from the file's own page images: a note far taller than the web
 * view's canvas limits prints on pages that all hold its text, the dark theme prints dark code on paper,
 * pages end between lines of code and beside whole cards, one export runs at a time with its progress
 * shown, and a page the engine left undrawn fails the export with a French message instead of a blank file.
 */
import { describe, expect, test } from "vitest";
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { pageImages, rowDarkness, type PageImage } from "./support/pdfPages";
import { openApp, type PdfHarness } from "./support/pdfApp";
import { chromiumWithSources } from "./support/suite";
import { signedInContext } from "./support/signedIn";

const suite = chromiumWithSources();

declare const harness: PdfHarness;

const open = (page: Page) => openApp(page, suite.site.url);

/** Ink: darker than every paper tint of the print palette (code background, borders). */
const ink = 200;
const hasInk = (image: PageImage) => rowDarkness(image).some((d) => d < ink);

/** Renders in the page and hands the PDF's bytes back, or the failure's message. */
async function render(page: Page, markdown: string): Promise<Buffer> {
  const base64 = await page.evaluate(async (md) => {
    const bytes = await harness.pdf.renderPdf("x", harness.renderMarkdown(md), "markdown-body", false);
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, markdown);
  return Buffer.from(base64, "base64");
}

/** Records every status text and every print document the page ever shows, whatever the machine's speed. */
async function watchExports(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as { statusTexts: string[]; printDocs: number };
    w.statusTexts = [];
    w.printDocs = 0;
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of Array.from(r.addedNodes)) if (n instanceof HTMLElement && n.querySelector(".pdf-doc")) w.printDocs++;
      }
      const text = document.querySelector(".pdf-export-status")?.textContent;
      if (text && w.statusTexts[w.statusTexts.length - 1] !== text) w.statusTexts.push(text);
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}
const watched = (page: Page) =>
  page.evaluate(() => {
    const w = window as unknown as { statusTexts: string[]; printDocs: number };
    return { statusTexts: w.statusTexts, printDocs: w.printDocs };
  });

const paragraphs = (n: number) => Array.from({ length: n }, (_, i) => `Paragraphe ${i + 1} : ${"du texte ".repeat(30)}`).join("\n\n");
const codeBlock = (lines: number) =>
  "```ts\n" + Array.from({ length: lines }, (_, i) => `const valeur${i} = calcule(${i}, "texte") + ${i * 7}; // ligne ${i + 1}`).join("\n") + "\n```";

describe("PDF pages, pixel by pixel", () => {
  test("a note taller than the canvas limits: every page holds its text, and the status counts the pages", async () => {
    const context = await signedInContext(suite.browser, { acceptDownloads: true });
    const page = await context.newPage();
    await open(page);
    const noteId = await page.evaluate((content) => harness.store.createNote({ title: "Très longue", content }), paragraphs(620));
    await page.click('.rail-btn[aria-label="Notes"]');
    await page.locator(".tree-item.note", { hasText: "Très longue" }).first().click();
    await watchExports(page);
    const [file] = await Promise.all([
      page.waitForEvent("download", { timeout: 500_000 }),
      (async () => {
        await page.click('.note-actions [aria-label="Plus d\'actions"]');
        await page.locator(".menu .menu-item", { hasText: "Exporter en PDF" }).click();
      })(),
    ]);
    await page.waitForSelector(".pdf-export-status", { state: "detached" });
    const seen = await watched(page);
    const bytes = readFileSync(await file.path());
    const images = pageImages(bytes);

    const height = await page.evaluate((id) => {
      const { container, doc } = harness.pdf.buildPrintDocument("x", "", "markdown-body", false);
      doc.innerHTML = harness.renderMarkdown(harness.store.getNoteContent(id));
      document.body.appendChild(container);
      const h = doc.scrollHeight;
      container.remove();
      return h;
    }, noteId);
    expect(height).toBeGreaterThan(66_000); // past the 65,535 px canvas height Chromium draws
    expect(images.length).toBeGreaterThanOrEqual(Math.floor(height / 935));
    expect(images.filter((img) => !hasInk(img)).map((_, i) => i)).toEqual([]);

    expect(seen.printDocs).toBe(1);
    expect(seen.statusTexts[0]).toBe("Export PDF : préparation…");
    expect(seen.statusTexts).toContain(`Export PDF : page ${images.length} sur ${images.length}…`);
    expect(seen.statusTexts.filter((t) => /^Export PDF : page \d+ sur \d+…$/.test(t)).length).toBeGreaterThan(1);
    expect(seen.statusTexts[seen.statusTexts.length - 1]).toBe("Export PDF : enregistrement…");
    await context.close();
  });

  test("in the dark theme the printed copy is the light one: same colours everywhere, dark code text", async () => {
    const context = await signedInContext(suite.browser);
    const page = await context.newPage();
    await open(page);
    const md = [
      "# Notes #projet",
      "Un `code en ligne` et un lien [[Autre]].",
      "> Une citation.",
      "| a | b |\n|---|---|\n| 1 | 2 |",
      "- [x] fait\n- [ ] à faire",
      codeBlock(4),
    ].join("\n\n");
    // Every colour each element of the print document computes to, in the theme given.
    const colours = (theme: string) =>
      page.evaluate(
        ({ md, theme }) => {
          document.documentElement.setAttribute("data-theme", theme);
          const { container, doc } = harness.pdf.buildPrintDocument("x", harness.renderMarkdown(md), "markdown-body", true);
          document.body.appendChild(container);
          const props = ["color", "background-color", "border-top-color", "border-left-color", "box-shadow", "text-decoration-color", "outline-color"];
          const out = Array.from(doc.querySelectorAll("*"), (el) => {
            const style = getComputedStyle(el);
            return `${el.tagName}.${el.className}: ${props.map((p) => style.getPropertyValue(p)).join(" | ")}`;
          });
          container.remove();
          return out;
        },
        { md, theme },
      );
    const light = await colours("light");
    const dark = await colours("dark");
    expect(dark.filter((line, i) => line !== light[i])).toEqual([]);

    // The first page, read back from the file: the code block's text is dark on its pale background.
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
    const place = await page.evaluate((md) => {
      const { container, doc } = harness.pdf.buildPrintDocument("x", harness.renderMarkdown(md), "markdown-body", false);
      document.body.appendChild(container);
      const top = doc.getBoundingClientRect().top;
      const box = (sel: string) => {
        const r = doc.querySelector(sel)!.getBoundingClientRect();
        return { top: r.top - top, bottom: r.bottom - top, left: r.left - doc.getBoundingClientRect().left, right: r.right - doc.getBoundingClientRect().left };
      };
      const out = { code: box("pre code"), inline: box("p > code") };
      container.remove();
      return out;
    }, md);
    const [first] = pageImages(await render(page, md));
    const scale = first.width / 606;
    const darkest = (b: { top: number; bottom: number; left: number; right: number }) => {
      let min = 255;
      for (let y = Math.ceil(b.top * scale); y < Math.floor(b.bottom * scale); y++) {
        for (let x = Math.ceil(b.left * scale); x < Math.floor(b.right * scale); x++) {
          const i = (y * first.width + x) * 3;
          min = Math.min(min, Math.max(first.rgb[i], first.rgb[i + 1], first.rgb[i + 2]));
        }
      }
      return min;
    };
    // the darkest pixel's brightest channel: dark text is well under 128 in every channel
    expect(darkest(place.code)).toBeLessThan(110);
    expect(darkest(place.inline)).toBeLessThan(110);
    await context.close();
  });

  test("pages end between lines of code, never through one", async () => {
    const context = await signedInContext(suite.browser);
    const page = await context.newPage();
    await open(page);
    const md = `${paragraphs(3)}\n\n${codeBlock(160)}\n\n${paragraphs(2)}`;
    const images = pageImages(await render(page, md));
    expect(images.length).toBeGreaterThanOrEqual(4);
    // At each cut, the last rows of the page and the first rows of the next are paper or code background.
    const edges = images.slice(0, -1).flatMap((img, i) => {
      const rows = rowDarkness(img);
      const next = rowDarkness(images[i + 1]);
      return [
        { page: i + 1, edge: "bas", darkest: Math.min(...rows.slice(-3)) },
        { page: i + 2, edge: "haut", darkest: Math.min(...next.slice(0, 3)) },
      ];
    });
    expect(edges.filter((e) => e.darkest < ink)).toEqual([]);

    // And the cuts the layout gives fall between the lines the code block draws.
    const insideLine = await page.evaluate((md) => {
      const { container, doc } = harness.pdf.buildPrintDocument("x", harness.renderMarkdown(md), "markdown-body", false);
      document.body.appendChild(container);
      const top = doc.getBoundingClientRect().top;
      const range = document.createRange();
      range.selectNodeContents(doc.querySelector("pre")!);
      const lines = Array.from(range.getClientRects(), (r) => [r.top - top, r.bottom - top]);
      const slices = harness.pdf.computePageSlices(doc.scrollHeight, harness.pdf.collectBreakCandidates(doc), 935, harness.pdf.collectKeepWhole(doc));
      container.remove();
      return slices.slice(0, -1).map(([, cut]) => cut).filter((cut) => lines.some(([t, b]) => t < cut && cut < b));
    }, md);
    expect(insideLine).toEqual([]);
    await context.close();
  });

  test("board cards move whole to the next page; a double click on the board's button makes one file", async () => {
    const context = await signedInContext(suite.browser, { acceptDownloads: true });
    const page = await context.newPage();
    await open(page);
    // Two columns side by side whose cards end at different heights: a card in one column ends inside a
    // card of the other, and only every other edge is free in both.
    const sliced = await page.evaluate(() => {
      const col = (title: string, heights: number[]) =>
        `<div class="print-col"><h3>${title}</h3>` +
        heights.map((h, i) => `<div class="print-card" style="height:${h}px;box-sizing:border-box"><strong>${title} ${i}</strong></div>`).join("") +
        "</div>";
      // 6 px between cards: a tall card spans two small ones and the gap between them
      const small = Array.from({ length: 60 }, () => 100);
      const tall = [100, ...Array.from({ length: 29 }, () => 206)];
      const html = `<div class="print-board">${col("Petites", small)}${col("Grandes", tall)}</div>`;
      const { container, doc } = harness.pdf.buildPrintDocument("Cartes", html, "markdown-body", true);
      document.body.appendChild(container);
      const top = doc.getBoundingClientRect().top;
      const cards = Array.from(doc.querySelectorAll(".print-card"), (el) => {
        const r = el.getBoundingClientRect();
        return [r.top - top, r.bottom - top];
      });
      const slices = harness.pdf.computePageSlices(doc.scrollHeight, harness.pdf.collectBreakCandidates(doc), 935, harness.pdf.collectKeepWhole(doc));
      container.remove();
      return { pages: slices.length, cuts: slices.slice(0, -1).map(([, cut]) => cut).filter((cut) => cards.some(([t, b]) => t < cut && cut < b)) };
    });
    expect(sliced.pages).toBeGreaterThanOrEqual(6);
    expect(sliced.cuts).toEqual([]);

    await page.evaluate(() => {
      harness.boards.createBoardFromSpec({
        name: "Grand tableau",
        columns: [0, 1, 2].map((c) => ({ title: `Colonne ${c}`, color: "", cards: Array.from({ length: 25 }, (_, i) => ({ title: `Carte ${i}`, content: "détail ".repeat(5 + ((i * 37) % 60)), start: "", due: "" })) })),
      });
    });

    await page.click('.rail-btn[aria-label="Tableaux Kanban"]');
    await page.waitForSelector(".kanban-tab.active");
    await watchExports(page);
    const downloads: string[] = [];
    page.on("download", (d) => downloads.push(d.suggestedFilename()));
    const [file] = await Promise.all([
      page.waitForEvent("download"),
      page.dblclick('.kanban-actions [aria-label="Exporter en PDF"]'),
    ]);
    await page.waitForSelector(".pdf-export-status", { state: "detached" });
    expect(await page.locator('.kanban-actions [aria-label="Exporter en PDF"]').isEnabled()).toBe(true);
    expect((await watched(page)).printDocs).toBe(1);
    expect(downloads).toEqual(["Grand tableau.pdf"]);
    expect(pageImages(readFileSync(await file.path())).length).toBeGreaterThanOrEqual(3);
    await context.close();
  });

  test("a page the engine leaves undrawn fails the export in French, and no file is made", async () => {
    const context = await signedInContext(suite.browser, { acceptDownloads: true });
    const page = await context.newPage();
    await open(page);
    const downloads: string[] = [];
    page.on("download", (d) => downloads.push(d.suggestedFilename()));
    // As the engines do past their limits: a canvas of the right size on which nothing is drawn.
    await page.evaluate(() => {
      CanvasRenderingContext2D.prototype.drawImage = function () {};
    });
    await page.evaluate((md) => void harness.pdf.exportPdf("Vide", harness.renderMarkdown(md)), paragraphs(3));
    const alert = page.locator(".dialog-card", { hasText: "Export PDF" });
    await alert.waitFor();
    expect(await alert.textContent()).toContain("Le rendu de la page est vide — la note est peut-être trop longue.");
    await page.waitForSelector(".pdf-export-status", { state: "detached" });
    expect(downloads).toEqual([]);
    await context.close();
  });
});
