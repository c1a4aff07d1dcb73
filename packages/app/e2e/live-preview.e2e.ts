import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import type { Page } from "playwright-core";
import type { EditorHarness } from "./harness/editor-harness";

const suite = chromiumWithSources();
let page: Page;

beforeAll(async () => {
  page = await suite.browser.newPage({ viewport: { width: 1000, height: 800 } });
  await page.goto(`${suite.site.url}e2e/harness/editor.html`);
  await page.waitForSelector("html[data-ready]");
});

/** Runs a function against the page's harness (the function travels as source text). */
const call = <A extends unknown[], T>(fn: (harness: EditorHarness, ...args: A) => T, ...args: A) =>
  page.evaluate(
    ({ src, args }) => (0, eval)(`(${src})`)((window as unknown as { harness: unknown }).harness, ...args),
    { src: fn.toString(), args },
  ) as Promise<Awaited<T>>;

const fixture = [
  "# Réunion d'équipe",
  "",
  "## Ordre du jour",
  "",
  "- Budget **2026**",
  "- Recrutement, voir [[Embauches|le plan]]",
  "- [ ] Envoyer le compte rendu",
  "- [x] Réserver la salle",
  "",
  "> Penser à inviter #direction",
  "",
  ":::toggle Notes privées",
  "Rien à signaler.",
  ":::",
  "",
  "| Qui | Quoi |",
  "| --- | --- |",
  "| Ana | Budget |",
  "",
  "```js",
  "const total = 42;",
  "```",
  "",
].join("\n");

describe("live preview in a browser", () => {
  test("a fixture note reads without its Markdown syntax", async () => {
    await call((h, text) => {
      h.openStored(text);
      const view = h.storeView()!;
      view.dispatch({ selection: { anchor: view.state.doc.length } });
    }, fixture);
    await page.waitForSelector(".cm-lp-table table");
    await page.screenshot({ path: "/tmp/tolvar-live-preview.png" });
    const lines = await page.$$eval(".cm-content > .cm-line", (els) => els.map((e) => (e as HTMLElement).innerText));
    expect(lines[0]).toBe("Réunion d'équipe");
    expect(lines[2]).toBe("Ordre du jour");
    expect(lines).toContain("• Budget 2026");
    expect(lines).toContain("• Recrutement, voir le plan");
    // The alias keeps the link colour over the list item's syntax colour.
    expect(await page.$eval(".cm-lp-wikilink", (e) => getComputedStyle(e.firstElementChild ?? e).color)).toBe("rgb(76, 108, 255)");
    expect(await page.locator("input.cm-lp-task").count()).toBe(2);
    expect(await page.locator(".cm-lp-task-done").count()).toBe(1);
    expect(await page.locator(".cm-lp-toggle-chevron").getAttribute("aria-expanded")).toBe("false");
    expect(lines.join("\n")).not.toContain("Rien à signaler.");
    expect(await page.locator(".cm-lp-block .code-block").count()).toBe(1);
  });

  test("the chevron opens and closes a toggle without moving the cursor", async () => {
    await call((h, text) => h.openStored(text), fixture);
    const before = await call((h) => h.storeView()!.state.selection.main.head);
    await page.click(".cm-lp-toggle-chevron");
    await page.waitForSelector(".cm-lp-toggle-chevron.is-open");
    expect(await page.locator(".cm-lp-toggle-body").innerText()).toBe("Rien à signaler.");
    expect(await page.locator(".cm-lp-toggle-chevron").getAttribute("aria-label")).toBe("Replier");
    await page.click(".cm-lp-toggle-chevron");
    await page.waitForSelector(".cm-lp-toggle-body", { state: "detached" });
    expect(await call((h) => h.storeView()!.state.selection.main.head)).toBe(before);
  });

  test("ticking a box writes x, unticking writes a space", async () => {
    const id = await call((h, text) => h.openStored(text), fixture);
    await page.locator("input.cm-lp-task").first().click();
    expect(await call((h, i) => h.storedText(i), id)).toContain("- [x] Envoyer le compte rendu");
    await page.locator("input.cm-lp-task").nth(1).click();
    expect(await call((h, i) => h.storedText(i), id)).toContain("- [ ] Réserver la salle");
    expect(await page.locator(".cm-lp-task-done").count()).toBe(1);
  });

  test("a wiki-link click opens its note, creating it; a tag click passes its name", async () => {
    await call((h, text) => h.openStored(text), fixture);
    expect(await call((h) => h.noteIdByTitle("Embauches"))).toBeNull();
    const before = await call((h) => h.storeView()!.state.selection.main.head);
    await page.click(".cm-lp-wikilink");
    const created = await call((h) => h.noteIdByTitle("Embauches"));
    expect(created).not.toBeNull();
    expect(await call((h) => h.navigations())).toEqual([created]);
    await page.click(".cm-lp-tag");
    expect(await call((h) => h.tagClicks())).toEqual(["direction"]);
    expect(await call((h) => h.storeView()!.state.selection.main.head)).toBe(before);
  });

  test.each([
    ["each Tab its own undo step", 500],
    ["the Tabs typed at once", 0],
  ])("Tab ×14 on a table's first line, then Ctrl+Z ×14, draws the table again (%s)", async (_name, pauseMs) => {
    const note = "| Nom | Rôle |\n| --- | --- |\n| Ana | Autrice |\n\nFin de la note.\n";
    const id = await call((h, text) => {
      const id = h.openStored(text);
      const view = h.storeView()!;
      view.dispatch({ selection: { anchor: 0 } });
      view.focus();
      return id;
    }, note);
    for (let i = 0; i < 14; i++) {
      await page.keyboard.press("Tab");
      // Longer than the undo grouping delay: every Tab is undone by a key of its own.
      if (pauseMs) await page.waitForTimeout(pauseMs);
    }
    expect(await call((h, id) => h.storedText(id), id)).toBe(" ".repeat(28) + note);
    for (let i = 0; i < 14; i++) await page.keyboard.press("Control+z");
    expect(await call((h, id) => h.storedText(id), id)).toBe(note);
    await page.keyboard.press("Control+End");
    await page.waitForSelector(".cm-lp-table table");
    expect(await page.locator(".cm-lp-table td").first().innerText()).toBe("Ana");
  });

  test("on a 1 MB note the end is decorated once scrolled into view, without a click or a key", async () => {
    const section = (i: number) =>
      `## Section ${i}\n\nUn paragraphe avec du **gras** et un [[lien ${i}]] pour remplir la note.\n\n- point un\n- point deux\n\n`;
    let text = "";
    for (let i = 0; text.length < 1_000_000; i++) text += section(i);
    text += "## Fin de la note\n\n| Col | Val |\n| --- | --- |\n| a | 1 |\n\ndernière ligne";
    await call((h, t) => {
      h.open(t);
      h.setCursor(0);
    }, text);
    await call((h) => h.shown());
    await page.evaluate(() => {
      const scroller = document.querySelector(".cm-scroller")!;
      scroller.scrollTop = scroller.scrollHeight;
    });
    await page.waitForFunction(
      () => {
        const scroller = document.querySelector(".cm-scroller")!;
        scroller.scrollTop = scroller.scrollHeight;
        return [...document.querySelectorAll(".cm-lp-h2")].some((l) => (l as HTMLElement).innerText === "Fin de la note");
      },
    );
    await page.waitForSelector(".cm-lp-table table");
    expect(await page.locator(".cm-lp-table td").first().innerText()).toBe("a");
  });
});
