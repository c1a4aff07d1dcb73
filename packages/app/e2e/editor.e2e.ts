import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import type { BrowserContext, Page } from "playwright-core";

const suite = chromiumWithSources();
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  context = await suite.browser.newContext({ viewport: { width: 1000, height: 700 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: suite.site.url.replace(/\/$/, "") });
  page = await context.newPage();
  await page.goto(`${suite.site.url}e2e/harness/editor.html`);
  await page.waitForSelector("html[data-ready]");
});
afterAll(async () => {
  await context?.close();
});

type Harness = {
  open(content: string, live?: boolean): string;
  localText(): string;
  editorText(): string;
  remoteText(): string;
  remoteInsert(pos: number, s: string): void;
  remoteCaret(pos: number, name?: string, color?: string): void;
  setCursor(pos: number): void;
  selection(): { anchor: number; head: number };
};
/** Runs a function against the page's harness (the function travels as source text). */
const call = <A extends unknown[], T>(fn: (harness: Harness, ...args: A) => T, ...args: A) =>
  page.evaluate(
    ({ src, args }) => (0, eval)(`(${src})`)((window as unknown as { harness: unknown }).harness, ...args),
    { src: fn.toString(), args },
  ) as Promise<Awaited<T>>;

async function clipboard(): Promise<{ text: string; html: string }> {
  return page.evaluate(async () => {
    const items = await navigator.clipboard.read();
    const out = { text: "", html: "" };
    for (const item of items) {
      if (item.types.includes("text/plain")) out.text = await (await item.getType("text/plain")).text();
      if (item.types.includes("text/html")) out.html = await (await item.getType("text/html")).text();
    }
    return out;
  });
}

async function clearClipboard() {
  await page.evaluate(() => navigator.clipboard.writeText("vide"));
}

describe("editing with another device", () => {
  beforeEach(async () => {
    await call((hh) => hh.open("Bonjour\n\nfin"));
  });

  test("typing reaches the shared text, remote text and caret show, Ctrl+Z undoes only local typing", async () => {
    await call((hh) => hh.setCursor(7));
    await page.keyboard.type(" à tous");
    expect(await call((hh) => hh.remoteText())).toBe("Bonjour à tous\n\nfin");

    await call((hh) => {
      hh.remoteInsert(hh.remoteText().length, " (distant)");
      hh.remoteCaret(3);
    });
    await page.waitForSelector(".cm-ySelectionCaret");
    expect(await page.textContent(".cm-content")).toContain("fin (distant)");
    const label = page.locator(".cm-ySelectionInfo");
    expect(await label.textContent()).toBe("Camille");
    expect(await label.evaluate((el) => getComputedStyle(el).opacity)).toBe("1");

    await page.keyboard.press("Control+z");
    expect(await call((hh) => hh.localText())).toBe("Bonjour\n\nfin (distant)");
    expect(await call((hh) => hh.selection().head)).toBe(7);
  });

  test("Ctrl+B then Ctrl+I on a selected word leaves it italic", async () => {
    await call((hh) => hh.setCursor(7));
    await page.keyboard.press("Shift+Home");
    await page.keyboard.press("Control+b");
    await page.keyboard.press("Control+i");
    expect(await call((hh) => hh.localText())).toBe("*Bonjour*\n\nfin");
  });
});

describe("copy", () => {
  test("a selection holding a fenced block goes out as HTML without the code tools", async () => {
    await call((hh) => hh.open("Avant **gras**\n\n```js\nconst a = 1;\n```\n", false));
    await clearClipboard();
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Control+c");
    const clip = await clipboard();
    expect(clip.text).toBe("Avant **gras**\n\n```js\nconst a = 1;\n```\n");
    expect(clip.html).toContain("<strong>gras</strong>");
    expect(clip.html).toContain("<pre>");
    expect(clip.html).not.toMatch(/code-tools|code-copy|<button/);
  });
});

describe("rendered tables", () => {
  const note = "Intro\n\n| Nom | Rôle |\n| --- | --- |\n| Ana | dév |\n| Bo | chef |\n| Cy | ops |\n\nfin";

  beforeEach(async () => {
    await call((hh, n) => hh.open(n), note);
    await page.waitForSelector(".cm-lp-table table");
  });

  test("tools show on hover; Copier writes the Markdown and the HTML table", async () => {
    const tools = page.locator(".cm-lp-table-tools");
    expect(await tools.evaluate((el) => getComputedStyle(el).opacity)).toBe("0");
    await page.hover(".cm-lp-table td");
    await page.waitForFunction(() => getComputedStyle(document.querySelector(".cm-lp-table-tools")!).opacity === "1");
    await clearClipboard();
    await page.click(".cm-lp-table-btn >> text=Copier");
    await page.waitForSelector(".cm-lp-table-btn.is-done");
    expect(await page.textContent(".cm-lp-table-btn.is-done")).toBe("Copié");
    const clip = await clipboard();
    expect(clip.text).toBe("| Nom | Rôle |\n| --- | --- |\n| Ana | dév |\n| Bo | chef |\n| Cy | ops |");
    expect(clip.html).toMatch(/<table>[\s\S]*<th>Nom<\/th>[\s\S]*<td>Cy<\/td>[\s\S]*<\/table>/);
  });

  test("a dragged cell range copies as a smaller table; Escape clears it", async () => {
    const cell = (r: number, c: number) => page.locator(".cm-lp-table tr").nth(r).locator("td, th").nth(c);
    await cell(1, 0).hover();
    await page.mouse.down();
    await cell(2, 1).hover();
    await page.mouse.up();
    expect(await page.locator(".is-cell-selected").count()).toBe(4);
    await clearClipboard();
    await page.keyboard.press("Control+c");
    const clip = await clipboard();
    expect(clip.text).toBe("| Nom | Rôle |\n| --- | --- |\n| Ana | dév |\n| Bo | chef |");
    expect(clip.html).toContain("<thead><tr><th>Nom</th><th>Rôle</th></tr></thead>");

    await page.keyboard.press("Escape");
    expect(await page.locator(".is-cell-selected").count()).toBe(0);
    expect(await page.evaluate(() => document.documentElement.classList.contains("cell-select-mode"))).toBe(false);
  });

  test("a selection over the table marks the rendered block as selected", async () => {
    await call((hh, n) => hh.setCursor(n.length), note);
    await page.keyboard.press("Control+a");
    await page.waitForSelector(".cm-lp-table.is-selected");
    await page.keyboard.press("ArrowDown");
    await page.waitForSelector(".cm-lp-table:not(.is-selected)");
  });

  test("a double click reveals the source with the cursor at the table's start", async () => {
    await page.dblclick(".cm-lp-table td");
    await page.waitForSelector(".cm-lp-table", { state: "detached" });
    expect(await call((hh) => hh.selection().head)).toBe(note.indexOf("| Nom"));
    expect(await page.textContent(".cm-content")).toContain("| --- | --- |");
  });
});

describe("code blocks", () => {
  test("the language picker rewrites the fence's word and keeps the rest", async () => {
    await call((hh) => hh.open("```bidule titre\nx = 1\n```\nfin", false));
    const select = page.locator(".cm-lang-select");
    expect(await select.inputValue()).toBe("bidule");
    expect(await select.locator("option").count()).toBe(24);
    await select.selectOption("python");
    expect(await call((hh) => hh.localText())).toBe("```python titre\nx = 1\n```\nfin");
  });

  test("the copy button of a rendered block copies the code and leaves the cursor alone", async () => {
    await call((hh) => hh.open("intro\n\n```js\nlet x;\n```\n"));
    await call((hh) => hh.setCursor(2));
    await clearClipboard();
    await page.hover(".cm-lp-block pre");
    await page.click(".cm-lp-block .code-copy");
    await page.waitForFunction(async () => (await navigator.clipboard.readText()) !== "vide");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("let x;\n");
    expect(await call((hh) => hh.selection())).toMatchObject({ anchor: 2, head: 2 });
    expect(await page.locator(".cm-lp-block").count()).toBe(1);
  });

  test("a rendered code block shows until the cursor enters it", async () => {
    await call((hh) => hh.open("intro\n\n```js\nlet x;\n```\n"));
    await page.waitForSelector(".cm-lp-block .code-block");
    await page.click(".cm-lp-block pre");
    await page.waitForSelector(".cm-lp-block", { state: "detached" });
    expect(await page.locator(".cm-codeblock").count()).toBe(3);
  });
});
