/**
 * What a reader sees of tables, board titles, the search panel and the settings tabs in the real page:
 * nothing cut inside a word or above a capital's accent, nothing wrapping that has the room not to.
 */
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { openApp, type PdfHarness } from "./support/pdfApp";
import { chromiumWithSources } from "./support/suite";
import { signedInContext } from "./support/signedIn";

const suite = chromiumWithSources();
declare const harness: PdfHarness;

const wideTable = [
  "| Hôte | IP | Port | Statut | Propriétaire | Environnement | Dernière vérification |",
  "| --- | --- | --- | --- | --- | --- | --- |",
  "| srv-principal-01 | 192.168.100.200 | 8443 | opérationnel | Équipe infrastructure | production | 2026-12-15 |",
  "|  |  |  |  |  |  |  |",
].join("\n");

async function openNote(page: Page, title: string, content: string): Promise<void> {
  await page.evaluate(({ title, content }) => harness.store.createNote({ title, content }), { title, content });
  await page.click('.rail-btn[aria-label="Notes"]');
  await page.locator(".tree-item.note", { hasText: title }).first().click();
  await page.waitForSelector(".cm-content");
}

/** For every table under `root`: words on more than one line box, rows shorter than a line, rows off the header's columns. */
function tableFaults(page: Page, root: string) {
  return page.evaluate((rootSelector) => {
    const broken: string[] = [];
    const flatRows: number[] = [];
    for (const cell of document.querySelectorAll<HTMLElement>(`${rootSelector} table th, ${rootSelector} table td`)) {
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (const m of (node.textContent ?? "").matchAll(/\S+/g)) {
          const range = document.createRange();
          range.setStart(node, m.index!);
          range.setEnd(node, m.index! + m[0].length);
          const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
          if (tops.size > 1) broken.push(m[0]);
        }
      }
    }
    for (const row of document.querySelectorAll<HTMLElement>(`${rootSelector} table tr`)) {
      const lineHeight = parseFloat(getComputedStyle(row.querySelector("td, th")!).lineHeight) || 16;
      if (row.getBoundingClientRect().height < lineHeight) flatRows.push(row.getBoundingClientRect().height);
    }
    // every row's cells stand in the header's columns (one grid, not a header and a body side by side)
    let misaligned = 0;
    for (const table of document.querySelectorAll<HTMLTableElement>(`${rootSelector} table`)) {
      const lefts = (row: HTMLTableRowElement) => [...row.cells].map((c) => Math.round(c.getBoundingClientRect().left)).join();
      for (const row of table.rows) if (lefts(row) !== lefts(table.rows[0])) misaligned++;
    }
    return { broken, flatRows, misaligned };
  }, root);
}

describe("reading layout", () => {
  test("a wide table keeps its words whole and scrolls in its own box, in the editor and rendered", async () => {
    const context = await signedInContext(suite.browser, { viewport: { width: 1100, height: 800 } });
    const page = await context.newPage();
    await openApp(page, suite.site.url);
    await openNote(page, "Inventaire", `# Inventaire\n\n${wideTable}\n\nFin.\n`);
    await page.waitForSelector(".cm-lp-table table");
    expect(await tableFaults(page, ".cm-content")).toEqual({ broken: [], flatRows: [], misaligned: 0 });
    const editor = await page.evaluate(() => {
      const table = document.querySelector<HTMLElement>(".cm-lp-table .md-table")!;
      const scroller = document.querySelector<HTMLElement>(".cm-scroller")!;
      return { tableScrolls: table.scrollWidth > table.clientWidth, scrollerOverflow: scroller.scrollWidth - scroller.clientWidth };
    });
    expect(editor).toEqual({ tableScrolls: true, scrollerOverflow: 0 });

    // the same Markdown rendered for a viewer, in a narrow column
    await page.evaluate((md) => {
      const view = document.body.appendChild(document.createElement("div"));
      view.id = "rendered";
      view.className = "markdown-body";
      view.style.width = "420px";
      view.innerHTML = harness.renderMarkdown(md);
    }, wideTable);
    expect(await tableFaults(page, "#rendered")).toEqual({ broken: [], flatRows: [], misaligned: 0 });
    await context.close();
  });

  test("one-line titles and labels leave room above accented capitals", async () => {
    const context = await signedInContext(suite.browser);
    const page = await context.newPage();
    await openApp(page, suite.site.url);
    await page.evaluate(() =>
      harness.boards.createBoardFromSpec({
        name: "Été",
        columns: [
          { title: "À faire", color: "bleu", cards: [{ title: "Écrire", content: "", start: "", due: "" }] },
          { title: "État Ça", color: "vert", cards: [] },
        ],
      }),
    );
    await page.click('.rail-btn[aria-label="Tableaux Kanban"]');
    await page.waitForSelector(".kanban-col-title");
    const tight = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".kanban-col-title, .barchart-label")]
        .map((el) => ({ text: el.textContent, ratio: el.clientHeight / parseFloat(getComputedStyle(el).fontSize) }))
        .filter((m) => m.ratio < 1.3),
    );
    expect(tight).toEqual([]);
    await context.close();
  });

  test("the search panel sits on one row with capitalised labels; a settings tab never wraps", async () => {
    // wide enough for the panel's controls beside the sidebar and the context panel
    const context = await signedInContext(suite.browser, { viewport: { width: 1700, height: 800 } });
    const page = await context.newPage();
    await openApp(page, suite.site.url);
    await openNote(page, "Cherche", "Du texte à chercher.\n");
    await page.click(".cm-content .cm-line");
    await page.keyboard.press("Control+f");
    await page.waitForSelector(".cm-search");
    const panel = await page.evaluate(() => {
      const search = document.querySelector<HTMLElement>(".cm-search")!;
      const controls = [...search.querySelectorAll<HTMLElement>("input[name=search], button[name=next], label")];
      const tops = controls.filter((c) => c.closest("label") === c || c.tagName !== "INPUT" || c.getAttribute("name") === "search");
      return {
        rows: new Set(tops.map((c) => Math.round(c.getBoundingClientRect().top + c.getBoundingClientRect().height / 2))).size,
        labels: [...search.querySelectorAll("label, button.cm-button")].map((l) => l.textContent!.trim()).filter((t) => t && t[0] !== t[0].toUpperCase()),
      };
    });
    expect(panel).toEqual({ rows: 1, labels: [] });
    await page.keyboard.press("Escape");

    await page.click('.rail-btn[aria-label="Réglages"]');
    await page.waitForSelector(".settings-tabs");
    await page.locator(".settings-tabs button", { hasText: "Intelligence artificielle" }).click();
    // a dialog narrower than its tabs, as with a wider system font
    await page.$eval(".settings", (dialog) => void ((dialog as HTMLElement).style.width = "380px"));
    const heights = await page.$$eval(".settings-tabs button", (tabs) => tabs.map((t) => t.getBoundingClientRect().height));
    expect(new Set(heights.map(Math.round)).size).toBe(1);
    const active = await page.$eval(".settings-tabs button.active", (t) => {
      const range = document.createRange();
      range.selectNodeContents(t);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    });
    expect(active).toBe(1);
    await context.close();
  });
});
