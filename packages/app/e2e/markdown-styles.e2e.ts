import { beforeAll, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import type { Page } from "playwright-core";

const suite = chromiumWithSources();
let page: Page;

beforeAll(async () => {
  page = await suite.browser.newPage({ viewport: { width: 900, height: 1400 } });
  await page.goto(new URL("e2e/harness/markdown-view.html?theme=light", suite.site.url).href);
  await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
});

const style = (selector: string, props: string[]) =>
  page.$eval(
    selector,
    (el, names) => Object.fromEntries(names.map((n) => [n, getComputedStyle(el).getPropertyValue(n)])),
    props,
  );

test("rendered elements take the shared look", async () => {
  expect(await style(".tag-chip", ["display", "border-radius", "cursor"])).toEqual({
    display: "inline-block",
    "border-radius": "99px",
    cursor: "pointer",
  });
  expect(await style("a.wikilink", ["border-radius", "font-weight"])).toEqual({ "border-radius": "4px", "font-weight": "500" });
  expect(await style(".code-block pre", ["padding", "overflow-x", "margin"])).toEqual({
    padding: "22px 24px",
    "overflow-x": "auto",
    margin: "0px",
  });
  expect((await style(".code-block pre code", ["font-variant-ligatures"]))["font-variant-ligatures"]).toBe("none");
  expect(await style(".md-toggle > summary", ["display", "cursor", "user-select"])).toEqual({
    display: "flex",
    cursor: "pointer",
    "user-select": "none",
  });
  expect((await style(".task-list-item", ["list-style-type"]))["list-style-type"]).toBe("none");
});

test("the copy button is faint at rest, full when its block is hovered, hidden in a PDF", async () => {
  await page.mouse.move(0, 0);
  await expect.poll(async () => (await style(".code-copy", ["opacity"])).opacity).toBe("0.45");
  await page.hover(".code-block pre");
  await expect.poll(async () => (await style(".code-copy", ["opacity"])).opacity).toBe("1");
  expect((await style(".code-tools", ["pointer-events"]))["pointer-events"]).toBe("none");
  expect((await style(".code-copy", ["pointer-events"]))["pointer-events"]).toBe("auto");
  await page.evaluate(() => document.getElementById("rendu")!.classList.add("pdf-doc"));
  expect((await style(".code-copy", ["display"])).display).toBe("none");
});
