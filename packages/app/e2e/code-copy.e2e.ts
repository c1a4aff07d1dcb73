import { beforeEach, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import type { BrowserContext, Page } from "playwright-core";

const suite = chromiumWithSources();
let context: BrowserContext;
let page: Page;


beforeEach(async () => {
  await context?.close();
  context = await suite.browser.newContext();
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: suite.site.url });
  page = await context.newPage();
  await page.clock.install();
  await page.goto(new URL("e2e/harness/code-copy.html", suite.site.url).href);
  await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
  // Count the asynchronous clipboard writes; the page-wide handler must make one per click.
  await page.evaluate(() => {
    const w = window as unknown as { writes: string[]; settled: number };
    w.writes = [];
    w.settled = 0;
    const original = navigator.clipboard.writeText.bind(navigator.clipboard);
    navigator.clipboard.writeText = (text: string) => {
      w.writes.push(text);
      // Counted before the handler's own continuation runs, which comes one step later.
      return original(text).finally(() => {
        w.settled += 1;
      });
    };
  });
  // Somewhere the focus and a selection live, like the editor's.
  await page.evaluate(() => {
    const input = document.getElementById("champ") as HTMLInputElement;
    input.focus();
    input.setSelectionRange(1, 2);
  });
});

const firstButton = ".code-block:nth-of-type(1) .code-copy";
const emptyButton = ".code-block:nth-of-type(2) .code-copy";

async function buttonState(selector: string) {
  return page.$eval(selector, (b) => ({
    title: b.getAttribute("title"),
    label: b.getAttribute("aria-label"),
    done: b.classList.contains("is-done"),
    failed: b.classList.contains("is-failed"),
    check: b.innerHTML.includes("M3 8.6l3.3 3.3L13 5.2"),
  }));
}

async function focusState() {
  return page.evaluate(() => {
    const input = document.getElementById("champ") as HTMLInputElement;
    const seen = (window as unknown as { seen: { clicks: number; mousedowns: number } }).seen;
    return {
      focused: document.activeElement === input,
      selection: [input.selectionStart, input.selectionEnd],
      textareas: document.querySelectorAll("textarea").length,
      ...seen,
    };
  });
}

const rest = { title: "Copier le code", label: "Copier le code", done: false, failed: false, check: false };
const copied = { title: "Copié", label: "Copier le code", done: true, failed: false, check: true };
const unchangedFocus = { focused: true, selection: [1, 2], textareas: 0, clicks: 0, mousedowns: 0 };

test("copies the block's code once, shows Copié, keeps the focus and the selection", async () => {
  await page.click(firstButton);
  await expect.poll(() => buttonState(firstButton)).toEqual(copied);
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("const a = 1;\nconsole.log(a < 2);\n");
  expect(await page.evaluate(() => (window as unknown as { writes: string[] }).writes)).toHaveLength(1);
  expect(await focusState()).toEqual(unchangedFocus);
});

test("the feedback lasts 1600 ms after the last click", async () => {
  await page.click(firstButton);
  await expect.poll(() => buttonState(firstButton)).toEqual(copied);
  await page.clock.runFor(1000);
  await page.click(firstButton);
  // The clipboard answers in real time, outside the page's fake clock: the feedback restarts only then.
  await expect.poll(() => page.evaluate(() => (window as unknown as { settled: number }).settled)).toBe(2);
  await page.clock.runFor(1000); // 2000 ms after the first click
  expect(await buttonState(firstButton)).toEqual(copied);
  await page.clock.runFor(650);
  expect(await buttonState(firstButton)).toEqual(rest);
});

test("an empty block fails at once without touching the clipboard", async () => {
  await page.click(emptyButton);
  expect(await buttonState(emptyButton)).toEqual({ ...rest, title: "Copie impossible", failed: true });
  expect(await page.evaluate(() => (window as unknown as { writes: string[] }).writes)).toEqual([]);
  await page.clock.runFor(1600);
  expect(await buttonState(emptyButton)).toEqual(rest);
});

test("when the clipboard API refuses, the hidden text area copies and the focus comes back", async () => {
  await page.evaluate(() => navigator.clipboard.writeText("avant"));
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException("refusé", "NotAllowedError"));
  });
  await page.click(firstButton);
  await expect.poll(() => buttonState(firstButton)).toEqual(copied);
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("const a = 1;\nconsole.log(a < 2);\n");
  expect(await focusState()).toMatchObject({ focused: true, textareas: 0, clicks: 0 });
});
