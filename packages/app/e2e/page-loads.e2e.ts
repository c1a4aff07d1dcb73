import { expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { serveDist } from "./support/servers";

const suite = chromiumWithSources(serveDist);


test("the built page renders into #root in a browser", async () => {
  const page = await suite.browser.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(suite.site.url);
  await expect(page.title()).resolves.toBe("Tolvar Notes");
  await page.waitForSelector("#root > *");
  expect(await page.getAttribute("html", "lang")).toBe("fr");
  expect(errors).toEqual([]);
});
