/**
 * Live sync between two browser pages of the real app, each with its own profile, both served by a
 * stand-in home server (which passes the page's files on from the sources' dev server): each page signs
 * in on the sign-in page, then replicates with the host that served it. What one page types shows in
 * the other's editor, with the typist's caret under their display name.
 */
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchChromium } from "./support/browser";
import { startHomeServer, type HomeServer } from "./support/homeServer";
import { serveSources, type Served } from "./support/servers";

let browser: Browser;
let site: Served;
let home: HomeServer;
const shots = resolve(import.meta.dirname, "../test-results/sync");

type Store = typeof import("../src/store");
declare const harness: { store: Store };

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  [browser, site] = await Promise.all([launchChromium(), serveSources()]);
  home = await startHomeServer({ users: { camille: "jardin-2026" }, proxyTo: site.url });
});
afterAll(async () => {
  await browser?.close();
  await home?.close();
  await site?.close();
});

/** A fresh profile under the given display name, signed in through the sign-in page. */
async function signedInPage(name: string): Promise<{ context: BrowserContext; page: Page; errors: string[] }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript((n) => {
    if (localStorage.getItem("tolvar.user") === null) localStorage.setItem("tolvar.user", n);
    // Start in the notes view, where a new note opens in the editor.
    if (localStorage.getItem("tolvar.view") === null) localStorage.setItem("tolvar.view", "notes");
  }, name);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`${home.url}/e2e/harness/app.html`);
  await page.getByLabel("Nom d'utilisateur").fill("camille");
  await page.getByLabel("Mot de passe").fill("jardin-2026");
  await page.getByRole("button", { name: "Se connecter" }).click();
  await page.waitForSelector(".app");
  await page.waitForSelector(".sidebar .sync-dot.connected");
  return { context, page, errors };
}

const editorText = (page: Page) => page.locator(".note-view .cm-content").innerText();

describe("two pages on one home server", () => {
  test("a note typed in one page appears in the other, both ways, with the other's caret named", async () => {
    const a = await signedInPage("Alice");
    const b = await signedInPage("Bruno");
    expect(home.sockets.filter((s) => s.startsWith("/tolvar"))).toEqual(["/tolvar", "/tolvar"]);

    // Alice writes a new note.
    await a.page.keyboard.press("Control+n");
    await a.page.click(".note-view .cm-content");
    await a.page.keyboard.type("Acheter du pain et des tomates");
    const id = await a.page.evaluate(
      () => harness.store.listNotes().find((n) => harness.store.getNoteContent(n.id).includes("Acheter du pain"))!.id,
    );

    // It reaches Bruno's page; he opens it from his sidebar and finds the text in his editor.
    await b.page.waitForFunction((id) => harness.store.getNoteContent(id).includes("tomates"), id);
    await b.page.locator(`[data-selkey="n:${id}"]`).click();
    await expect.poll(() => editorText(b.page)).toContain("Acheter du pain et des tomates");

    // Bruno adds a line; Alice's open editor follows, and shows Bruno's caret under his name.
    await b.page.click(".note-view .cm-content");
    await b.page.keyboard.press("Control+End");
    await b.page.keyboard.type(" — et du fromage");
    await expect.poll(() => editorText(a.page)).toContain("Acheter du pain et des tomates — et du fromage");
    await expect.poll(() => a.page.locator(".cm-ySelectionInfo").allInnerTexts()).toEqual(["Bruno"]);
    await a.page.screenshot({ path: resolve(shots, "alice-sees-bruno.png") });

    // The server holds the same text.
    expect(home.doc("tolvar").getMap("contents").get(id)?.toString()).toBe(
      await a.page.evaluate((id) => harness.store.getNoteContent(id), id),
    );
    expect([...a.errors, ...b.errors]).toEqual([]);
    await a.context.close();
    await b.context.close();
  });
});
