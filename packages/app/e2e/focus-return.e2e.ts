import { describe, expect, test } from "vitest";
import { readStoredVersions } from "./support/storedVersions";
import { chromiumWithSources } from "./support/suite";
import { signedInContext } from "./support/signedIn";

// Where the keys go after an action closes what it opened (the whole page over the sources).

const suite = chromiumWithSources();

type Store = typeof import("../src/store");
declare const harness: { store: Store };

describe("the focus after restoring a version", () => {
  test("is in the restored text: the next keys type there", async () => {
    const context = await signedInContext(suite.browser);
    await context.addInitScript(() => localStorage.setItem("tolvar.view", "notes"));
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(`${suite.site.url}e2e/harness/app.html`);
    await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
    await page.waitForSelector(".cm-content");
    const noteId = await page.evaluate(() => harness.store.listNotes().find((n) => n.title === "Bienvenue dans Tolvar Notes")!.id);
    const welcome = await page.evaluate((id) => harness.store.getNoteContent(id), noteId);
    await page.click(".cm-content");
    await page.keyboard.press("Control+End");
    await page.keyboard.type("\nRetouche.");
    await page.clock.runFor(60_000);
    await expect.poll(() => page.evaluate(readStoredVersions, noteId)).toEqual([`${welcome}\nRetouche.`]);
    await page.keyboard.type(" Encore.");

    await page.click('button[aria-label="Plus d\'actions"]');
    await page.click('.menu button:has-text("Historique des versions…")');
    await page.waitForSelector('[role="dialog"][aria-label="Historique des versions"] .history-item');
    await page.click('button:has-text("Restaurer cette version")');
    await page.waitForSelector(".history-modal", { state: "detached" });
    await page.waitForFunction((t) => harness.store.getNoteContent(harness.store.listNotes().find((n) => n.title === "Bienvenue dans Tolvar Notes")!.id) === t, `${welcome}\nRetouche.`);
    expect(await page.evaluate(() => document.activeElement?.classList.contains("cm-content"))).toBe(true);
    await page.keyboard.type("!");
    await page.waitForFunction((id) => harness.store.getNoteContent(id).includes("!"), noteId);
    await context.close();
  });
});
