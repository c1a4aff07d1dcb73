import { describe, expect, test } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { chromiumWithSources } from "./support/suite";
import { answerSignedIn } from "./support/signedIn";

// The notes sidebar over a workspace too long to draw whole: the page holds the rows near the view only,
// and the selection, the marquee, the keyboard and drag and drop still reach every row.

const suite = chromiumWithSources();

type Store = typeof import("../src/store");
declare const harness: { store: Store };
declare const updates: { count: number };

const count = 1500;

/** The notes view over one empty folder "Classeur" and `count` root notes "Note 0000"…, in tree order. */
async function openLarge(): Promise<{ context: BrowserContext; page: Page; folder: string; keys: string[] }> {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(() => localStorage.setItem("tolvar.view", "notes"));
  await answerSignedIn(context);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("close", () => expect(errors).toEqual([]));
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await page.waitForSelector(".sidebar");
  await page.waitForFunction(() => harness.store.listNotes().length > 0);
  const seeded = await page.evaluate((n) => {
    const s = harness.store;
    s.workspaceDoc.transact(() => {
      s.notesMap.clear();
      s.foldersMap.clear();
      s.contentsMap.clear();
    });
    let folder = "";
    const keys: string[] = [];
    s.workspaceDoc.transact(() => {
      folder = s.createFolder("Classeur");
      keys.push(`f:${folder}`);
      for (let i = 0; i < n; i++) keys.push(`n:${s.createNote({ title: `Note ${String(i).padStart(4, "0")}` })}`);
    });
    const w = window as unknown as { updates: { count: number } };
    w.updates = { count: 0 };
    s.workspaceDoc.on("update", () => w.updates.count++);
    return { folder, keys };
  }, count);
  await page.waitForSelector(`[data-selkey="${seeded.keys[1]}"]`);
  return { context, page, ...seeded };
}

const row = (page: Page, key: string) => page.locator(`[data-selkey="${key}"]`);
const drawnRows = (page: Page) => page.locator(".sidebar-scroll .tree-item").count();
const barText = (page: Page) => page.locator(".selection-bar .sel-count").textContent();
const scrollTo = (page: Page, top: number) =>
  page.evaluate((top) => {
    const area = document.querySelector(".sidebar-scroll")!;
    area.scrollTop = top === Infinity ? area.scrollHeight : top;
    area.dispatchEvent(new Event("scroll"));
  }, top);
const focusedKey = (page: Page) => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.selkey ?? null);

describe("notes sidebar over a long tree", () => {
  test("the page draws a few dozen rows; Shift ranges and a drop carry rows that are not drawn", async () => {
    const { context, page, folder, keys } = await openLarge();
    expect(await drawnRows(page)).toBeLessThan(200);
    // From the first note to the last one, scrolled to the bottom: every note between is selected.
    await row(page, keys[1]).click({ modifiers: ["ControlOrMeta"] });
    await scrollTo(page, Infinity);
    await row(page, keys[count]).scrollIntoViewIfNeeded();
    await row(page, keys[count]).click({ modifiers: ["Shift"] });
    expect(await barText(page)).toBe(`${count} notes sélectionnés`);
    expect(await drawnRows(page)).toBeLessThan(200);
    // Back at the top, the first selected note is dragged onto the folder: all of them move, in one update.
    await scrollTo(page, 0);
    await page.evaluate(() => (updates.count = 0));
    await row(page, keys[1]).dragTo(row(page, keys[0]));
    await page.waitForFunction(() => updates.count > 0);
    expect(await page.evaluate(() => updates.count)).toBe(1);
    const moved = await page.evaluate((id) => harness.store.listNotes().filter((n) => n.folderId === id).length, folder);
    expect(moved).toBe(count);
    expect(await page.getAttribute(`[data-selkey="${keys[0]}"]`, "aria-expanded")).toBe("true");
    expect(await page.locator(".selection-bar").count()).toBe(0);
    await context.close();
  });

  test("a marquee grown by scrolling selects the rows it covers that are no longer drawn", async () => {
    const { context, page, keys } = await openLarge();
    const area = (await page.locator(".sidebar-scroll").boundingBox())!;
    const first = (await row(page, keys[1]).boundingBox())!;
    // The area's 6 px side padding is empty space: the press there starts a marquee.
    const x = area.x + 2;
    await page.mouse.move(x, first.y + 2);
    await page.mouse.down();
    await page.mouse.move(x + 60, first.y + 40, { steps: 4 });
    await page.waitForSelector(".sel-marquee");
    await scrollTo(page, 4000);
    await page.mouse.move(x + 60, area.y + 300, { steps: 2 });
    await page.mouse.up();
    const text = (await barText(page)) ?? "";
    const selectedCount = Number(/^(\d+) notes sélectionnés$/.exec(text)?.[1] ?? 0);
    const rowHeight = first.height;
    // The rectangle spans from the first note to 4,000 px further down plus the pointer's place.
    expect(selectedCount).toBeGreaterThan(Math.floor((4000 + 300 - (first.y - area.y)) / rowHeight) - 3);
    expect(selectedCount).toBeLessThan(Math.ceil((4000 + 300 - (first.y - area.y)) / rowHeight) + 3);
    expect(selectedCount).toBeGreaterThan(await drawnRows(page));
    // The first note, long out of the page, is drawn selected when the view comes back to it.
    await scrollTo(page, 0);
    await expect.poll(() => row(page, keys[1]).getAttribute("class")).toContain("selected");
    await context.close();
  });

  test("Tab and Shift-Tab step row by row past the drawn rows, and the focused row stays drawn", async () => {
    const { context, page, keys } = await openLarge();
    await row(page, keys[0]).focus();
    for (let i = 0; i < 80; i++) await page.keyboard.press("Tab");
    expect(await focusedKey(page)).toBe(keys[80]);
    await page.keyboard.press("Shift+Tab");
    expect(await focusedKey(page)).toBe(keys[79]);
    // Scrolled far away, the focused row is still in the page and Enter still opens its note.
    await scrollTo(page, 30_000);
    expect(await row(page, keys[79]).count()).toBe(1);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelector<HTMLInputElement>(".note-title")?.value === "Note 0078");
    await context.close();
  });
});
