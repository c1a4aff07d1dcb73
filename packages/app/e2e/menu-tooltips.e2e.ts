import { describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { signedInContext } from "./support/signedIn";

// While a menu is open no native tooltip stands over it: the titles under the pointer are held back
// and come back when it closes (in the whole page over the sources, e2e/harness/app.html).

const suite = chromiumWithSources();

describe("tooltips and open menus", () => {
  test("the note's \"Plus d'actions\" menu holds back the button's tooltip and those the pointer reaches", async () => {
    const context = await signedInContext(suite.browser);
    await context.addInitScript(() => localStorage.setItem("tolvar.view", "notes"));
    const page = await context.newPage();
    await page.goto(`${suite.site.url}e2e/harness/app.html`);
    await page.waitForSelector(".cm-content");
    const more = page.locator(`.note-actions [aria-label="Plus d'actions"]`);
    await more.hover();
    await more.click();
    await page.locator(".menu").waitFor();
    expect(await more.getAttribute("title")).toBeNull();
    // The pointer goes on over a titled element while the menu is open: its tooltip waits too.
    const pin = page.locator('.note-actions [aria-label="Épingler"]');
    const pinTitle = await pin.getAttribute("title");
    expect(pinTitle).not.toBeNull();
    await pin.hover({ force: true });
    await page.waitForFunction(() => document.querySelector('.note-actions [aria-label="Épingler"]')?.getAttribute("title") === null);
    await page.keyboard.press("Escape");
    await page.locator(".menu").waitFor({ state: "detached" });
    expect(await more.getAttribute("title")).toBe("Plus d'actions");
    expect(await pin.getAttribute("title")).toBe(pinTitle);
    await context.close();
  });
});
