import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium } from "./support/browser";
import { serveDist, type Served } from "./support/servers";

let browser: Browser;
let site: Served;

beforeAll(async () => {
  [browser, site] = await Promise.all([launchChromium(), serveDist()]);
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});

test("the built page renders into #root in a browser", async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(site.url);
  await expect(page.title()).resolves.toBe("Tolvar Notes");
  await page.waitForSelector("#root > *");
  expect(await page.getAttribute("html", "lang")).toBe("fr");
  expect(errors).toEqual([]);
});
