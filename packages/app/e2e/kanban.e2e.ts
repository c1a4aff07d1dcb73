import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterFrames, workspaceWritten } from "./support/settled";
import { signedInContext } from "./support/signedIn";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/kanban");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

type Store = typeof import("../src/store");
declare const harness: { store: Store };

/** A profile whose stand-in home server reports the visitor as signed in. */
const newProfile = () => signedInContext(suite.browser);

async function open(page: Page): Promise<void> {
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await page.waitForSelector(".app");
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
}

/** Card titles per column, as the board shows them. */
const columns = (page: Page) =>
  page.$$eval(".kanban-column", (cols) =>
    cols.map((c) => ({
      title: c.querySelector(".kanban-col-title")?.textContent ?? "",
      cards: Array.from(c.querySelectorAll(".kanban-card-title"), (t) => t.textContent ?? ""),
    })),
  );

async function answerPrompt(page: Page, text: string) {
  const input = page.locator(".dialog-card input");
  await input.fill(text);
  await page.locator(".dialog-card button[type=submit]").click();
}

async function addCards(page: Page, column: number, titles: string[]) {
  await page.locator(".kanban-column").nth(column).locator(".kanban-add-btn").click();
  const input = page.locator(".kanban-column").nth(column).locator(".kanban-add-card input");
  for (const t of titles) {
    await input.fill(t);
    await input.press("Enter");
  }
  await input.press("Escape");
}

describe("Kanban board view", () => {
  test("create a board, add a column and cards, drag cards between columns; a reload keeps the moves", async () => {
    const context = await newProfile();
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await open(page);

    await page.click('.rail-btn[aria-label="Tableaux Kanban"]');
    await page.waitForSelector(".kanban-view .empty-card");
    expect(await page.textContent(".kanban-view .empty-card h2")).toBe("Tableaux Kanban");

    // A blank name creates nothing; a name creates the board with its three columns.
    await page.click("text=Créer un tableau");
    await answerPrompt(page, "   ");
    await page.locator(".dialog-card").waitFor({ state: "detached" });
    await afterFrames(page);
    expect(await page.locator(".kanban-tab").count()).toBe(0);
    await page.click("text=Créer un tableau");
    await answerPrompt(page, "  Sprint 12 ");
    await page.waitForSelector(".kanban-tab.active");
    expect(await page.textContent(".kanban-tab.active")).toBe("Sprint 12");

    await page.click(".kanban-add-column");
    expect((await columns(page)).map((c) => c.title)).toEqual(["À faire", "En cours", "Terminé", "Nouvelle colonne"]);

    await addCards(page, 0, ["Rédiger le brief", "Maquettes", "  "]);
    await addCards(page, 2, ["Recette"]);
    expect(await columns(page)).toEqual([
      { title: "À faire", cards: ["Rédiger le brief", "Maquettes"] },
      { title: "En cours", cards: [] },
      { title: "Terminé", cards: ["Recette"] },
      { title: "Nouvelle colonne", cards: [] },
    ]);

    // Onto the empty list of "En cours": appended there.
    const card = (title: string) => page.locator(".kanban-card", { hasText: title });
    await card("Rédiger le brief").dragTo(page.locator(".kanban-column").nth(1).locator(".kanban-cards"));
    // Onto the upper half of "Recette": before it.
    await card("Maquettes").dragTo(card("Recette"), { targetPosition: { x: 40, y: 4 } });
    const moved = [
      { title: "À faire", cards: [] },
      { title: "En cours", cards: ["Rédiger le brief"] },
      { title: "Terminé", cards: ["Maquettes", "Recette"] },
      { title: "Nouvelle colonne", cards: [] },
    ];
    expect(await columns(page)).toEqual(moved);
    expect(await page.$$eval(".kanban-drop-line, .kanban-col-dropline", (l) => l.length)).toBe(0);
    expect(await page.$$eval(".stat-tile-value", (v) => v.map((e) => e.textContent))).toEqual(["3", "0", "3", "0", "0"]);

    // Tick one card done: the figures follow.
    await card("Recette").locator(".kanban-card-check").click();
    await expect.poll(() => page.$$eval(".stat-tile-value", (v) => v.map((e) => e.textContent))).toEqual(["3", "1", "2", "0", "0"]);
    await page.screenshot({ path: join(shots, "board.png") });

    await workspaceWritten(page); // the last updates, before the page goes away
    await page.reload();
    await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
    await page.waitForSelector(".kanban-tab.active");
    expect(await page.textContent(".kanban-tab.active")).toBe("Sprint 12");
    expect(await columns(page)).toEqual(moved);
    expect(await card("Recette").getAttribute("class")).toContain("done");
    expect(errors).toEqual([]);
    await context.close();
  });

  test("the card editor and the note view's send-to-board dialog", async () => {
    const context = await newProfile();
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await open(page);

    // From the welcome note: its actions menu sends it to a new board.
    await page.click('.rail-btn[aria-label="Notes"]');
    await page.waitForSelector(".note-title");
    await page.click('[aria-label="Plus d\'actions"]');
    await page.click("text=Envoyer vers un Kanban…");
    await page.waitForSelector(".kanban-picker-empty");
    await page.click("text=Créer un tableau et l'y ajouter");
    await page.waitForSelector(".kanban-picker-done");
    expect(await page.textContent(".kanban-picker-done p")).toBe("Ajoutée à « Nouveau tableau › À faire ».");
    await page.screenshot({ path: join(shots, "send-to-board.png") });
    await page.click(".kanban-picker-done .primary-btn");
    expect(await page.locator(".kanban-picker").count()).toBe(0);

    await page.click('.rail-btn[aria-label="Tableaux Kanban"]');
    const card = page.locator(".kanban-card", { hasText: "Bienvenue dans Tolvar Notes" });
    await card.waitFor();
    expect(await card.locator(".kanban-note-link").textContent()).toBe(" Bienvenue dans Tolvar Notes");

    await card.locator(".kanban-card-title").click();
    const editor = page.locator(".kanban-card-editor");
    await editor.waitFor();
    await editor.locator('[aria-label="Ajouter une étiquette rouge"]').click();
    await editor.locator(".kanban-label.editing input").fill("urgent");
    await editor.locator('input[type="date"]').nth(1).fill("2030-01-15");
    const add = editor.locator(".kanban-check-add");
    for (const t of ["Lire le guide", "Créer une note"]) {
      await add.fill(t);
      await add.press("Enter");
    }
    await editor.locator(".kanban-check-item input").first().check();
    await page.screenshot({ path: join(shots, "card-editor.png") });
    await editor.locator(".kanban-editor-actions .primary-btn").click();

    expect(await card.locator(".kanban-label").textContent()).toBe("urgent");
    expect(await card.locator(".kanban-checkprog").textContent()).toBe(" 1/2");
    // a date in another year than the current one shows its year
    expect(await card.locator(".kanban-due").textContent()).toBe(" 15 janv. 2030");
    await page.screenshot({ path: join(shots, "card.png") });

    // Opening the linked note switches to the notes view.
    await card.locator(".kanban-note-link").click();
    await page.waitForSelector(".note-title");
    expect(await page.inputValue(".note-title")).toBe("Bienvenue dans Tolvar Notes");
    expect(errors).toEqual([]);
    await context.close();
  });
});
