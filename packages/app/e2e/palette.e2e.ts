import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { answerSignedIn } from "./support/signedIn";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/palette");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

type Store = typeof import("../src/store");
declare const harness: { store: Store };

async function openApp(): Promise<Page> {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(() => {
    // These tests start in the notes view, where the welcome note is open.
    if (localStorage.getItem("tolvar.view") === null) localStorage.setItem("tolvar.view", "notes");
  });
  await answerSignedIn(context);
  const page = await context.newPage();
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
  await page.waitForSelector(".cm-content");
  return page;
}

const rowLabels = (page: Page) => page.$$eval(".palette-row .palette-label", (els) => els.map((e) => e.textContent));
const tabTitles = (page: Page) => page.$$eval(".note-tab", (t) => t.map((e) => e.getAttribute("title")));

describe("command palette in the app", () => {
  test("opens on Mod+K, finds a note by a fuzzy title, runs commands by keyboard, closes on Escape", async () => {
    const page = await openApp();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));

    await page.keyboard.press("Control+k");
    await page.waitForSelector('.palette[role="dialog"]');
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Palette de commandes");
    const first = await rowLabels(page);
    expect(first.slice(0, 3)).toEqual(["Nouvelle note", "Nouveau dossier", "Nouvelle note depuis le modèle « Réunion »"]);
    // The active note's commands are listed (the last of them may fall beyond the 14 rows).
    expect(first).toContain("Assistant IA — reformuler, corriger…");
    // The notes come after every command, as many as the 14 rows leave room for.
    const titles = ["Bienvenue dans Tolvar Notes", "Guide d'Tolvar Notes", "Réunion"];
    // (none when the frame's commands fill the 14 rows themselves)
    const found = first.findIndex((l) => titles.includes(l!));
    const commandRows = found === -1 ? first.length : found;
    expect(first.length).toBeLessThanOrEqual(14);
    expect(commandRows).toBeGreaterThan(first.indexOf("Assistant IA — reformuler, corriger…"));
    expect(first.slice(commandRows).every((l) => titles.includes(l!))).toBe(true);
    expect(first.length - commandRows).toBe(Math.min(3, 14 - commandRows));

    await page.screenshot({ path: join(shots, "palette-open.png") });

    await page.keyboard.type("gdtn");
    expect((await rowLabels(page))[0]).toBe("Guide d'Tolvar Notes");
    await page.screenshot({ path: join(shots, "palette-query.png") });
    await page.keyboard.press("Enter");
    await page.waitForSelector(".palette", { state: "detached" });
    await expect.poll(() => tabTitles(page)).toEqual(["Guide d'Tolvar Notes"]);

    // A command that asks something: the prompt comes once the palette has gone.
    await page.keyboard.press("Control+p");
    await page.keyboard.type("nouveau dos");
    await page.keyboard.press("Enter");
    await page.waitForSelector('[role="dialog"][aria-label="Nouveau dossier"]');
    await page.keyboard.type("Projets");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => harness.store.listFolders().map((f) => f.name).sort())).toEqual(["Modèles", "Projets"]);

    // Arrows to a command, Enter runs it: the theme flips.
    const before = await page.evaluate(() => document.documentElement.getAttribute("data-theme"));
    await page.keyboard.press("Control+k");
    await page.keyboard.type("thème");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowUp");
    expect(await page.textContent(".palette-row.selected .palette-label")).toBe("Basculer thème clair / sombre");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => document.documentElement.getAttribute("data-theme"))).not.toBe(before);

    // The sidebar's button opens it too; Escape closes it and leaves everything as it was.
    await page.click('aside button[aria-label="Palette de commandes"]');
    await page.waitForSelector(".palette");
    await page.keyboard.type("zzzz");
    expect(await page.textContent(".palette-list")).toBe("Aucun résultat.");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".palette", { state: "detached" });
    expect(await tabTitles(page)).toEqual(["Guide d'Tolvar Notes"]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
