import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { answerSignedIn } from "./support/signedIn";
import { readStoredVersions } from "./support/storedVersions";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/history");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

type Store = typeof import("../src/store");
declare const harness: { store: Store };

/** The snapshots the page stored for a note, read straight from its database, newest first. */
const storedVersions = (page: Page, noteId: string) => page.evaluate(readStoredVersions, noteId);

async function openHistory(page: Page) {
  await page.click('button[aria-label="Plus d\'actions"]');
  await page.click('.menu button:has-text("Historique des versions…")');
  await page.waitForSelector('[role="dialog"][aria-label="Historique des versions"] .history-item');
}

const listed = (page: Page) => page.$$eval(".history-item .history-prev", (els) => els.map((e) => e.textContent));

describe("version history in the page", () => {
  test("edits are captured after a quiet minute, listed newest first, and an older one restored", async () => {
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(() => {
      // These tests start in the notes view, where the welcome note is open.
      if (localStorage.getItem("tolvar.view") === null) localStorage.setItem("tolvar.view", "notes");
    });
    await answerSignedIn(context);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.clock.install();
    await page.goto(`${suite.site.url}e2e/harness/app.html`);
    await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
    await page.waitForSelector(".cm-content");
    const noteId = await page.evaluate(() => harness.store.listNotes().find((n) => n.title === "Bienvenue dans Tolvar Notes")!.id);
    const welcome = await page.evaluate((id) => harness.store.getNoteContent(id), noteId);

    // First edit, then a quiet minute.
    await page.click(".cm-content");
    await page.keyboard.press("Control+End");
    await page.keyboard.type("\nPremière retouche.");
    await page.clock.runFor(59_000);
    expect(await storedVersions(page, noteId)).toEqual([]); // not yet: the minute is not over
    await page.clock.runFor(1_000);
    await expect.poll(() => storedVersions(page, noteId)).toEqual([`${welcome}\nPremière retouche.`]);

    // Second edit, captured the same way.
    await page.keyboard.type("\nSeconde retouche.");
    await page.clock.runFor(60_000);
    const second = `${welcome}\nPremière retouche.\nSeconde retouche.`;
    await expect.poll(() => storedVersions(page, noteId)).toEqual([second, `${welcome}\nPremière retouche.`]);

    await openHistory(page);
    expect(await page.$eval(".history-head h2", (h) => h.textContent)).toBe(" Historique — Bienvenue dans Tolvar Notes");
    expect(await page.$$eval(".history-item", (els) => els.map((e) => e.classList.contains("active")))).toEqual([true, false]);
    expect(await page.textContent(".history-preview pre")).toBe(second);
    await page.click(".history-item >> nth=1");
    expect(await page.textContent(".history-preview pre")).toBe(`${welcome}\nPremière retouche.`);
    expect((await listed(page)).length).toBe(2);
    await page.screenshot({ path: join(shots, "history-dialog.png") });

    await page.click('button:has-text("Restaurer cette version")');
    await page.waitForSelector(".history-modal", { state: "detached" });
    await expect.poll(() => page.evaluate((id) => harness.store.getNoteContent(id), noteId)).toBe(`${welcome}\nPremière retouche.`);
    expect(await page.textContent(".cm-content")).not.toContain("Seconde retouche.");
    // The replaced text was kept first, though the newest version already held it.
    expect((await storedVersions(page, noteId)).slice(0, 2)).toEqual([second, second]);

    // The restore is a change like any other: a minute later it is a version too.
    await page.clock.runFor(60_000);
    await expect.poll(async () => (await storedVersions(page, noteId)).length).toBe(4);
    await openHistory(page);
    expect((await listed(page)).length).toBe(4);
    expect(await page.textContent(".history-preview pre")).toBe(`${welcome}\nPremière retouche.`);
    await page.screenshot({ path: join(shots, "history-after-restore.png") });
    expect(errors).toEqual([]);
    await context.close();
  });
});
