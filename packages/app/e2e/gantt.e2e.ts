import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { signedInContext } from "./support/signedIn";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/gantt");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

type Store = typeof import("../src/store");
type Boards = typeof import("../src/boards");
declare const harness: { store: Store; boards: Boards };

/** A profile whose stand-in home server reports the visitor as signed in. */
const newProfile = () => signedInContext(suite.browser);

async function open(page: Page): Promise<void> {
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await page.waitForSelector(".app");
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
}

/** The stored dates of each card, by title. */
const stored = (page: Page, boardId: string) =>
  page.evaluate((id) => {
    const board = harness.boards.getBoard(id)!;
    return Object.fromEntries(board.columns.flatMap((c) => c.cards).map((c) => [c.title, [c.start, c.due]]));
  }, boardId);

describe("Gantt timeline", () => {
  test("a seeded board shows as bars; dragging a bar and its right edge changes the card's dates", async () => {
    const context = await newProfile();
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await open(page);

    // Dates around today, so that the chart's range and the today line are those of the run.
    const { boardId, today } = await page.evaluate(() => {
      const { addDays, todayIso, createBoardFromSpec } = harness.boards;
      const t = todayIso();
      const card = (title: string, start: string, due: string) => ({ title, content: "", start, due });
      const id = createBoardFromSpec({
        name: "Lancement",
        columns: [
          { title: "À faire", color: "bleu", cards: [card("Maquettes", addDays(t, -1), addDays(t, 2)), card("Sans date", "", "")] },
          { title: "En cours", color: "", cards: [card("Recette", "", addDays(t, 5))] },
          { title: "Terminé", color: "vert", cards: [card("Brief", addDays(t, -6), addDays(t, -4))] },
        ],
      });
      return { boardId: id, today: t };
    });
    const day = (n: number) => page.evaluate(([t, k]) => harness.boards.addDays(t as string, k as number), [today, n] as const);

    await page.click('.rail-btn[aria-label="Diagramme de Gantt"]');
    await page.waitForSelector(".gantt-view .gantt-bar");
    expect(await page.$$eval(".gantt-row:not(.gantt-axis) .gantt-label", (l) => l.map((e) => e.textContent))).toEqual([
      "Maquettes",
      "Recette",
      "Brief",
    ]);
    expect(await page.locator(".gantt-board-sep").count()).toBe(0);
    expect(await page.locator(".gantt-day.today").count()).toBe(1);

    const bar = page.locator(".gantt-bar", { hasText: "Maquettes" });
    const box = (await bar.boundingBox())!;
    expect(Math.round(box.width)).toBe(4 * 32);
    // The today line runs through the middle of today's axis cell.
    const todayCell = (await page.locator(".gantt-day.today").boundingBox())!;
    const line = (await page.locator(".gantt-today-line").boundingBox())!;
    expect(Math.abs(line.x + line.width / 2 - (todayCell.x + todayCell.width / 2))).toBeLessThanOrEqual(1.5);

    // Grab the middle and move two days to the right, in several steps as a hand would.
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 66, box.y + box.height / 2, { steps: 6 });
    // While dragging the bar follows, and the document is not yet written.
    await expect.poll(async () => Math.round((await bar.boundingBox())!.x - box.x)).toBe(64);
    expect((await stored(page, boardId)).Maquettes).toEqual([await day(-1), await day(2)]);
    await page.screenshot({ path: join(shots, "dragging.png") });
    await page.mouse.up();
    await expect.poll(async () => (await stored(page, boardId)).Maquettes).toEqual([await day(1), await day(4)]);

    // The right edge of the one-day "Recette" bar, stretched three days: it gains a start on its due date.
    const recette = (await page.locator(".gantt-bar", { hasText: "Recette" }).boundingBox())!;
    await page.mouse.move(recette.x + recette.width - 3, recette.y + recette.height / 2);
    await page.mouse.down();
    await page.mouse.move(recette.x + recette.width - 3 + 96, recette.y + recette.height / 2, { steps: 5 });
    await page.mouse.up();
    await expect.poll(async () => (await stored(page, boardId)).Recette).toEqual([await day(5), await day(8)]);
    expect(await page.locator(".gantt-bar", { hasText: "Recette" }).getAttribute("title")).toMatch(/ → /);

    await page.screenshot({ path: join(shots, "timeline.png") });

    // A second board groups the rows under board separators until one board is chosen; a linked card's
    // label opens its note.
    await page.evaluate((id) => {
      const { boards, store } = harness;
      const noteId = store.listNotes()[0].id;
      const col = boards.getBoard(id)!.columns[2];
      boards.updateCard(id, col.id, col.cards[0].id, { noteId, done: true });
      const other = boards.createBoardFromSpec({
        name: "Maintenance",
        columns: [{ title: "File", color: "rouge", cards: [{ title: "Mise à jour", content: "", start: boards.todayIso(), due: "" }] }],
      });
      boards.boardsMap.get(other)!.set("createdAt", Date.now() + 1000);
    }, boardId);
    await expect.poll(() => page.$$eval(".gantt-board-sep", (s) => s.map((e) => e.textContent))).toEqual(["Lancement", "Maintenance"]);
    await page.screenshot({ path: join(shots, "two-boards.png") });
    await page.selectOption(".gantt-filter", { label: "Maintenance" });
    expect(await page.$$eval(".gantt-row:not(.gantt-axis) .gantt-label", (l) => l.map((e) => e.textContent))).toEqual(["Mise à jour"]);
    expect(await page.locator(".gantt-board-sep").count()).toBe(0);
    await page.selectOption(".gantt-filter", "all");
    const link = page.locator(".gantt-label-link");
    expect((await link.textContent())!.trim()).toBe("Brief");
    const noteTitle = /^Ouvrir « (.*) »$/.exec((await link.getAttribute("title"))!)![1];
    await link.click();
    await page.waitForSelector(".note-title");
    expect(await page.inputValue(".note-title")).toBe(noteTitle);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("Gantt timeline with far dates", () => {
  test("a card due in 9999 leaves the chart bounded and listed; the chart opens scrolled to today", async () => {
    const context = await newProfile();
    const page = await context.newPage();
    await open(page);
    await page.evaluate(() => {
      const { addDays, todayIso, createBoardFromSpec } = harness.boards;
      const t = todayIso();
      const card = (title: string, start: string, due: string) => ({ title, content: "", start, due });
      createBoardFromSpec({
        name: "Plan",
        columns: [
          {
            title: "À faire",
            color: "bleu",
            // a year back and nearly two ahead: today sits far from the chart's left edge
            cards: [card("Début", addDays(t, -360), addDays(t, -350)), card("Fin", addDays(t, 700), addDays(t, 710)), card("Coquille", "", "9999-06-01")],
          },
        ],
      });
    });
    await page.click('.rail-btn[aria-label="Diagramme de Gantt"]');
    await page.waitForSelector(".gantt-day.today");
    expect(await page.locator(".gantt-far-item").allTextContents()).toEqual(["Coquille1 juin 9999"]);
    const elements = await page.evaluate(() => document.querySelector(".gantt-view")!.querySelectorAll("*").length);
    const days = await page.locator(".gantt-axis .gantt-day").count();
    expect(days).toBeLessThanOrEqual(365 + 730 + 6);
    expect(elements).toBeLessThan(3 * days + 100);

    // Today's cell is in view, right of the sticky label column, once the chart has opened.
    await page.waitForFunction(() => {
      const scroll = document.querySelector(".gantt-scroll")!.getBoundingClientRect();
      const today = document.querySelector(".gantt-day.today")!.getBoundingClientRect();
      return today.left >= scroll.left + 220 && today.right <= scroll.right;
    });
    await context.close();
  });
});
