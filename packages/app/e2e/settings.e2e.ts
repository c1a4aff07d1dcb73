import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { answerSignedIn } from "./support/signedIn";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/settings");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

type Store = typeof import("../src/store");
declare const harness: { store: Store };

async function load(page: Page): Promise<void> {
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
  await page.waitForSelector(".cm-content");
}

describe("settings dialog in the app", () => {
  test("theme and display name changed in the dialog survive a reload", async () => {
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme: "light" });
    await context.addInitScript(() => {
      // Start in the notes view, where the welcome note is open.
      if (localStorage.getItem("tolvar.view") === null) localStorage.setItem("tolvar.view", "notes");
    });
    await answerSignedIn(context);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(`${suite.site.url}e2e/harness/app.html`);
    await load(page);
    expect(await page.getAttribute("html", "data-theme")).toBe("light");

    await page.click('.rail-btn[aria-label="Réglages"]');
    const dialog = page.locator('[role="dialog"][aria-label="Réglages"]');
    await dialog.waitFor();
    expect(await dialog.locator('[role="tab"][aria-selected="true"]').textContent()).toBe("Apparence");
    await dialog.locator('[role="group"][aria-label="Thème"] button', { hasText: "Sombre" }).click();
    expect(await page.getAttribute("html", "data-theme")).toBe("dark");
    await page.screenshot({ path: join(shots, "appearance-dark.png") });

    await dialog.locator('[role="tab"]', { hasText: "Général" }).click();
    const name = dialog.getByRole("textbox", { name: "Nom affiché" });
    expect(await name.getAttribute("placeholder")).toBe("Automatique");
    await name.fill("  Camille Martin ");
    await name.press("Enter");
    await page.screenshot({ path: join(shots, "general-name.png") });
    await dialog.getByRole("button", { name: "Fermer" }).click();
    await dialog.waitFor({ state: "detached" });

    await page.reload();
    await load(page);
    expect(await page.getAttribute("html", "data-theme")).toBe("dark");
    expect(await page.evaluate(() => [localStorage.getItem("tolvar.user"), JSON.parse(localStorage.getItem("tolvar.prefs")!).theme])).toEqual([
      "Camille Martin",
      "dark",
    ]);
    await page.click('.rail-btn[aria-label="Réglages"]');
    await dialog.waitFor();
    expect(await dialog.locator('[role="group"][aria-label="Thème"] button[aria-pressed="true"]').textContent()).toBe("Sombre");
    await dialog.locator('[role="tab"]', { hasText: "Général" }).click();
    expect(await name.inputValue()).toBe("Camille Martin");
    await page.screenshot({ path: join(shots, "after-reload.png") });
    expect(errors).toEqual([]);
    await context.close();
  });
});
