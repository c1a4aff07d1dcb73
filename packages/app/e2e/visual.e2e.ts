import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { animationsDone } from "./support/settled";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/visual");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

async function open(opts: { scheme?: "light" | "dark"; prefs?: object; storage?: Record<string, string> } = {}): Promise<Page> {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme: opts.scheme ?? "light" });
  const page = await context.newPage();
  const storage = { ...opts.storage, ...(opts.prefs ? { "tolvar.prefs": JSON.stringify(opts.prefs) } : {}) };
  // Seeded on the first load only, so a reload shows what the page itself stored.
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem("seeded")) return;
    sessionStorage.setItem("seeded", "1");
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  await page.goto(`${suite.site.url}e2e/harness/visual.html`); // the dev server's first page is slow under load
  await page.waitForSelector(".left-rail");
  await page.evaluate(() => document.fonts.ready);
  return page;
}

const rootVar = (page: Page, name: string) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
const colourOf = (page: Page, selector: string, prop: string) =>
  page.$eval(selector, (el, p) => getComputedStyle(el).getPropertyValue(p), prop);

describe("themes", () => {
  test.each([
    { theme: "light", bg: "rgb(238, 240, 243)", primaryText: "rgb(10, 12, 17)", accent: "#8a6700" },
    { theme: "dark", bg: "rgb(10, 13, 19)", primaryText: "rgb(10, 12, 17)", accent: "#f2c230" },
  ])("$theme: tokens in force and a screenshot of the fixture", async ({ theme, bg, primaryText, accent }) => {
    const page = await open({ prefs: { theme } });
    expect(await page.getAttribute("html", "data-theme")).toBe(theme);
    expect(await page.evaluate(() => getComputedStyle(document.body, "::before").backgroundColor)).toBe(bg);
    expect(await rootVar(page, "--accent")).toBe(accent);
    expect(await rootVar(page, "--accent-fill")).toBe("#f2c230");
    // Primary buttons stay yellow with dark text in both themes.
    expect(await colourOf(page, ".primary-btn", "background-color")).toBe("rgb(242, 194, 48)");
    expect(await colourOf(page, ".primary-btn", "color")).toBe(primaryText);
    // The brand faces are loaded from the bundle, not the system.
    expect(await page.evaluate(() => document.fonts.check('900 18px "Archivo Variable"'))).toBe(true);
    expect(await page.evaluate(() => [...document.fonts].some((f) => f.family.includes("JetBrains Mono") && f.status === "loaded"))).toBe(true);
    await page.screenshot({ path: join(shots, `fixture-${theme}.png`) });
    await page.context().close();
  });

  test("theme system follows the emulated colour scheme live, without storing anything", async () => {
    const page = await open({ scheme: "dark" });
    expect(await page.getAttribute("html", "data-theme")).toBe("dark");
    await page.emulateMedia({ colorScheme: "light" });
    await expect.poll(() => page.getAttribute("html", "data-theme")).toBe("light");
    expect(await page.evaluate(() => localStorage.getItem("tolvar.prefs"))).toBeNull();
    await page.click('[data-testid="theme-dark"]');
    await page.emulateMedia({ colorScheme: "dark" });
    await page.emulateMedia({ colorScheme: "light" });
    expect(await page.getAttribute("html", "data-theme")).toBe("dark");
    await page.context().close();
  });

  test("compact density makes tree rows 6px shorter and the editor line height 1.5", async () => {
    const page = await open();
    const rowHeight = () => page.$eval('[data-testid="row"]', (el) => el.getBoundingClientRect().height);
    const before = await rowHeight();
    expect(await rootVar(page, "--editor-line-height")).toBe("1.65");
    await page.click('[data-testid="compact"]');
    expect(await page.getAttribute("html", "data-density")).toBe("compact");
    expect(before - (await rowHeight())).toBeCloseTo(6, 5);
    expect(await rootVar(page, "--editor-line-height")).toBe("1.5");
    await page.context().close();
  });

  test("nothing blurs what lies behind it", async () => {
    const page = await open();
    const filter = await page.evaluate(() => {
      const el = document.querySelector(".dialog-card") as HTMLElement;
      el.style.backdropFilter = "blur(20px)";
      return getComputedStyle(el).backdropFilter;
    });
    expect(filter).toBe("none");
    await page.context().close();
  });
});

describe("resizable columns", () => {
  const width = (page: Page, id: string) => page.$eval(`[data-testid="${id}"]`, (el) => el.getBoundingClientRect().width);

  test("stored widths are clamped at start; drags change and store them; a double click resets", async () => {
    const page = await open({ storage: { "tolvar.sidebarWidth": "1000", "tolvar.panelWidth": "abc" } });
    expect(await width(page, "sidebar")).toBe(560);
    expect(await width(page, "panel")).toBe(288);

    // Sidebar dragged left by 100 narrows; released far away from the handle, the width is still stored.
    const sb = (await page.$(".resize-handle-sidebar"))!.boundingBox();
    const s = (await sb)!;
    await page.mouse.move(s.x + s.width / 2, s.y + 300);
    await page.mouse.down();
    await page.mouse.move(s.x + s.width / 2 - 100, s.y + 300, { steps: 5 });
    await page.mouse.move(s.x - 900, s.y + 700, { steps: 5 });
    expect(await page.evaluate(() => document.documentElement.classList.contains("is-resizing"))).toBe(true);
    await page.mouse.up();
    expect(await width(page, "sidebar")).toBe(280);
    expect(await page.evaluate(() => localStorage.getItem("tolvar.sidebarWidth"))).toBe("280");
    expect(await page.evaluate(() => document.documentElement.classList.contains("is-resizing"))).toBe(false);

    // The right panel dragged left by 120 widens by 120.
    const p = (await (await page.$(".resize-handle-panel"))!.boundingBox())!;
    await page.mouse.move(p.x + p.width / 2, p.y + 200);
    await page.mouse.down();
    await page.mouse.move(p.x + p.width / 2 - 120, p.y + 200, { steps: 6 });
    await page.mouse.up();
    expect(await width(page, "panel")).toBe(408);
    expect(await page.evaluate(() => localStorage.getItem("tolvar.panelWidth"))).toBe("408");

    await page.dblclick(".resize-handle-panel");
    expect(await width(page, "panel")).toBe(288);
    expect(await page.evaluate(() => localStorage.getItem("tolvar.panelWidth"))).toBeNull();

    await page.reload();
    await page.waitForSelector(".left-rail");
    expect([await width(page, "sidebar"), await width(page, "panel")]).toEqual([280, 288]);
    await page.context().close();
  });
});

describe("dialogs and menus", () => {
  test("queued dialogs show in order; a danger confirmation takes Enter as cancel", async () => {
    const page = await open({ prefs: { theme: "dark" } });
    await page.click('[data-testid="dialogs"]');
    await page.waitForSelector('[role="dialog"]');
    await animationsDone(page); // the fade and slide, before the picture
    await page.screenshot({ path: join(shots, "dialog-danger-dark.png") });
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Annuler");
    await page.keyboard.press("Enter");
    await page.waitForSelector('[role="dialog"][aria-label="Renommer"]');
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement).value)).toBe("Réunion");
    await page.keyboard.type("Compte rendu");
    await page.keyboard.press("Enter");
    await page.waitForSelector('[role="alertdialog"]');
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector(".modal-backdrop"));
    expect(await page.evaluate(() => (window as unknown as { answers: unknown[] }).answers)).toEqual([false, "Compte rendu", "alert"]);
    await page.context().close();
  });

  test.each([
    { name: "bottom-right corner", at: (w: number, h: number) => [w - 2, h - 2] },
    { name: "right edge", at: (w: number) => [w - 5, 100] },
  ])("a context menu opened at the $name stays 8px inside the window", async ({ name, at }) => {
    const page = await open();
    const [x, y] = at(1280, 800);
    await page.mouse.click(x, y, { button: "right" });
    const box = (await (await page.waitForSelector(".menu"))!.boundingBox())!;
    expect(box.x + box.width).toBeLessThanOrEqual(1280 - 8 + 0.5);
    expect(box.y + box.height).toBeLessThanOrEqual(800 - 8 + 0.5);
    if (y === 100) expect(box.y).toBe(100);
    await page.screenshot({ path: join(shots, `menu-${name.replace(/\W+/g, "-")}.png`) });
    // A right-click elsewhere closes it before the new one opens: one menu, at the new place.
    await page.mouse.click(400, 300, { button: "right" });
    await expect.poll(() => page.$$eval(".menu", (m) => m.map((e) => e.getBoundingClientRect().left))).toEqual([400]);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.$$eval(".menu", (m) => m.length)).toBe(0);
    await page.context().close();
  });
});
