import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { chromiumWithSources } from "./support/suite";
import { answerSignedIn } from "./support/signedIn";

const suite = chromiumWithSources();

type Store = typeof import("../src/store");
declare const harness: { store: Store };

async function openApp(): Promise<Page> {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(() => {
    if (localStorage.getItem("tolvar.view") === null) localStorage.setItem("tolvar.view", "notes");
  });
  await answerSignedIn(context);
  const page = await context.newPage();
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
  await page.waitForSelector(".cm-content");
  return page;
}

const editorText = (page: Page) => page.$eval(".cm-content", (el) => (el as HTMLElement).innerText);

/** Puts the cursor on a new last line of the open note holding `text`. */
async function typeLastLine(page: Page, text: string): Promise<void> {
  await page.click(".cm-content");
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type(text);
  await expect.poll(() => editorText(page)).toContain(text);
}

describe("keys the editor acts on stay in the editor", () => {
  test("Ctrl+Shift+K, Ctrl+Shift+G and Ctrl+Alt+\\ typed in a note run the editor's command only", async () => {
    const page = await openApp();

    // Delete line: the line goes, the palette stays closed, so the plain Ctrl+K after it opens it.
    await typeLastLine(page, "ligne à effacer");
    await page.keyboard.press("Control+Shift+K");
    await expect.poll(() => editorText(page)).not.toContain("ligne à effacer");
    await page.keyboard.press("Control+k");
    await page.waitForSelector('.palette[role="dialog"]');
    await page.keyboard.press("Escape");
    await page.waitForSelector(".palette", { state: "detached" });

    // Previous match opens the search panel; the graph view does not replace the note.
    await page.click(".cm-content");
    await page.keyboard.press("Control+Shift+G");
    await page.waitForSelector(".cm-search input[name=search]");
    await page.keyboard.type("Bienvenue");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".cm-search", { state: "detached" });
    expect(await page.$(".graph-view")).toBeNull();
    expect(await page.$(".cm-content")).not.toBeNull();

    // Re-indent keeps the sidebar; the plain Ctrl+\ after it is the only toggle, so the sidebar ends closed.
    await page.click(".cm-content");
    await page.keyboard.press("Control+Alt+\\");
    await page.keyboard.press("Control+\\");
    await page.waitForSelector(".sidebar-reveal");

    // The same keys outside the editor are still the app's.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("Control+Shift+K");
    await page.waitForSelector('.palette[role="dialog"]');
  });
});
