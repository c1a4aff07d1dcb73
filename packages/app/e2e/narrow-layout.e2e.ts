import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { signedInContext } from "./support/signedIn";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/narrow-layout");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

declare const harness: { store: typeof import("../src/store") };

async function load(page: Page): Promise<void> {
  await page.waitForSelector(".app");
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
}

/** The app started on that view, as the stored view brings it back. */
async function openOn(context: BrowserContext, view: string): Promise<Page> {
  const page = await context.newPage();
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await load(page);
  await showView(page, view);
  return page;
}

async function showView(page: Page, view: string): Promise<void> {
  await page.evaluate((v) => localStorage.setItem("tolvar.view", v), view);
  await page.reload();
  await load(page);
}

const shown = (page: Page, selector: string) =>
  page.$eval(selector, (el) => getComputedStyle(el).display !== "none").catch(() => false);

describe("Frame layout across window widths", () => {
  test("on a narrow window every view starts below the top bar, none hidden under it", async () => {
    const context = await signedInContext(suite.browser, { viewport: { width: 700, height: 800 } });
    const views = [
      { view: "home", root: ".dashboard-view" },
      { view: "kanban", root: ".kanban-view" },
      { view: "gantt", root: ".gantt-view" },
      { view: "graph", root: ".graph-view" },
      { view: "notes", root: ".main" },
    ];
    const page = await openOn(context, views[0].view);
    for (const { view, root } of views) {
      await showView(page, view);
      await page.waitForSelector(root);
      const [barBottom, contentTop] = await page.$eval(root, (el) => [
        document.querySelector(".mobile-topbar")!.getBoundingClientRect().bottom,
        el.firstElementChild!.getBoundingClientRect().top,
      ]);
      expect({ view, below: contentTop >= barBottom - 0.5 }).toEqual({ view, below: true });
      await page.screenshot({ path: join(shots, `narrow-${view}.png`) });
    }
    await context.close();
  });

  test("the right panel, the top bar and the resize handles follow their breakpoints", async () => {
    const context = await signedInContext(suite.browser, { viewport: { width: 1280, height: 800 } });
    const page = await openOn(context, "notes");
    await page.waitForSelector(".right-panel");
    await page.screenshot({ path: join(shots, "wide-notes.png") });
    const cases = [
      { width: 1280, panel: true, topbar: false, handles: true },
      { width: 901, panel: true, topbar: false, handles: true },
      { width: 900, panel: false, topbar: false, handles: true },
      { width: 769, panel: false, topbar: false, handles: true },
      { width: 768, panel: false, topbar: true, handles: true },
      { width: 761, panel: false, topbar: true, handles: true },
      { width: 760, panel: false, topbar: true, handles: false },
    ];
    for (const { width, ...want } of cases) {
      await page.setViewportSize({ width, height: 800 });
      const got = {
        panel: await shown(page, ".right-panel"),
        topbar: await shown(page, ".mobile-topbar"),
        handles: await shown(page, ".resize-handle-sidebar"),
      };
      expect({ width, ...got }).toEqual({ width, ...want });
    }
    await context.close();
  });
});
