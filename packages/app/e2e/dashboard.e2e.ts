import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { animationsDone } from "./support/settled";
import { answerSignedIn } from "./support/signedIn";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/dashboard");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

declare const harness: { store: typeof import("../src/store"); boards: typeof import("../src/boards") };

describe("Home dashboard", () => {
  test("shows the figures, due cards and recent notes of a seeded workspace, and opens a note from it", async () => {
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 860 } });
    await context.addInitScript(() => {
      localStorage.setItem("tolvar.user", "Camille");
    });
    await answerSignedIn(context);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(`${suite.site.url}e2e/harness/app.html`);
    // A first start shows the home view.
    await page.waitForSelector(".dashboard-view");
    await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
    await page.waitForFunction(() => harness.store.listNotes().length > 0);

    const seeded = await page.evaluate(() => {
      const { store, boards } = harness;
      const today = boards.todayIso();
      const plan = store.createNote({ title: "Plan du trimestre", content: "# Objectifs\n\nLivrer la **version 2** et préparer [[Bilan]]." });
      store.createNote({ title: "", content: "Une idée notée en vitesse" });
      const archived = store.createNote({ title: "Ancienne", content: "" });
      store.updateNote(archived, { archived: true });
      const card = (title: string, due: string) => ({ title, content: "", start: "", due });
      const board = boards.createBoardFromSpec({
        name: "Lancement",
        columns: [
          { title: "À faire", color: "", cards: [card("Relire le contrat", boards.addDays(today, -2)), card("Préparer la démo", today)] },
          { title: "En cours", color: "", cards: [card("Maquettes", boards.addDays(today, 9)), card("Sans date", "")] },
          { title: "Terminé", color: "", cards: [] },
        ],
      });
      const doneCol = boards.getBoard(board)!.columns[2].id;
      boards.addCard(board, doneCol, "Brief validé", "", { done: true, due: boards.addDays(today, -5) });
      return { plan, live: store.listNotes().filter((n) => !n.archived).length };
    });

    const values = () => page.$$eval(".dashboard-tiles .stat-tile-value", (v) => v.map((e) => e.textContent));
    await expect.poll(values).toEqual([String(seeded.live), "1", "1/5", "1", "1"]);
    expect(await page.textContent(".dashboard-head h1")).toMatch(/^(Bonne nuit|Bonjour|Bon après-midi|Bonsoir), Camille$/);
    const due = await page.$$eval(".due-item", (items) =>
      items.map((b) => [b.querySelector(".due-title")?.textContent, b.classList.contains("overdue")]),
    );
    expect(due).toEqual([["Relire le contrat", true], ["Préparer la démo", false], ["Maquettes", false]]);
    const recent = await page.$$eval(".recent-title", (t) => t.map((e) => e.textContent));
    expect(recent.slice(0, 2)).toEqual(["Sans titre", "Plan du trimestre"]);
    expect(recent).not.toContain("Ancienne");
    // Everything changed just now: today's bar holds every live note.
    expect(await page.$$eval(".barchart-val", (v) => v.map((e) => e.textContent))).toEqual([
      "0", "0", "0", "0", "0", "0", String(seeded.live),
    ]);
    await page.screenshot({ path: join(shots, "dashboard.png") });

    // The grid's cards sit side by side at this width, none overflowing the column.
    const boxes = await page.$$eval(".dashboard-card", (cards) => cards.map((c) => c.getBoundingClientRect().toJSON()));
    expect(boxes.length).toBe(4);
    expect(boxes[1].top).toBe(boxes[0].top);

    await page.click(".dashboard-recent button:has-text('Plan du trimestre')");
    await page.waitForSelector(".dashboard-view", { state: "detached" });
    await expect.poll(() => page.$$eval(".note-tab.active", (t) => t.map((e) => e.textContent ?? "").join(""))).toContain(
      "Plan du trimestre",
    );

    await page.click('.rail-btn[aria-label="Accueil"]');
    await page.click(".due-item >> nth=0");
    await page.waitForSelector(".kanban-view");

    await page.click('.rail-btn[aria-label="Accueil"]');
    await page.setViewportSize({ width: 420, height: 860 });
    await page.waitForFunction(() => innerWidth === 420);
    await animationsDone(page);
    await page.screenshot({ path: join(shots, "dashboard-narrow.png"), fullPage: false });
    const narrow = await page.$eval(".dashboard-inner", (el) => el.scrollWidth <= el.clientWidth);
    expect(narrow).toBe(true);
    expect(errors).toEqual([]);
    await context.close();
  });
});
