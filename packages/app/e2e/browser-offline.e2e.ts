/**
 * The browser version served by a stand-in home server, reached through a proxy that can take it away:
 * a server that comes back without the page's session brings the sign-in page back, with nothing typed
 * lost, and a page that started goes on working offline, opening notes it had not opened yet.
 */
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchChromium } from "./support/browser";
import { startHomeServer, type HomeServer } from "./support/homeServer";
import { startFaultyProxy, type FaultyProxy } from "./support/faultyProxy";
import { serveDist, type Served } from "./support/servers";

const shots = join(import.meta.dirname, "..", "test-results", "browser-offline");

let dist: Served;
let home: HomeServer;
let proxy: FaultyProxy;
let browser: Browser;

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  dist = await serveDist();
  home = await startHomeServer({ users: { camille: "s3cret-pw" }, proxyTo: dist.url });
  proxy = await startFaultyProxy(home.url, "pass");
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await proxy?.close();
  await home?.close();
  await dist?.close();
});

async function signIn(page: Page): Promise<void> {
  await page.getByLabel("Nom d'utilisateur").fill("camille");
  await page.getByLabel("Mot de passe").fill("s3cret-pw");
  await page.getByRole("button", { name: "Se connecter" }).click();
  await page.getByRole("navigation", { name: "Navigation principale" }).waitFor();
}

async function signedInPage(view: string): Promise<{ context: BrowserContext; page: Page; errors: string[] }> {
  proxy.setMode("pass");
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript((v) => {
    if (localStorage.getItem("tolvar.view") === null) localStorage.setItem("tolvar.view", v);
  }, view);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`${proxy.url}/`);
  await signIn(page);
  return { context, page, errors };
}

const editorText = (page: Page) => page.locator(".note-view .cm-content").innerText();
const serverTexts = () => [...home.doc("tolvar").getMap("contents").values()].map(String);

describe("the browser version", () => {
  test("a server back without the session shows the sign-in page; signing in again loses nothing typed", async () => {
    const { context, page, errors } = await signedInPage("notes");
    await page.locator(".sidebar .sync-dot.connected").waitFor();
    await page.keyboard.press("Control+n");
    await page.click(".note-view .cm-content");
    await page.keyboard.type("Avant la coupure");
    await expect.poll(serverTexts).toContain("Avant la coupure");

    // The server goes away; what is typed meanwhile stays on the page.
    proxy.setMode("down");
    home.dropSockets();
    await page.locator(".sidebar .sync-dot.disconnected").waitFor();
    await page.keyboard.type(" — pendant la panne");
    await expect.poll(() => editorText(page)).toContain("Avant la coupure — pendant la panne");
    // A server that is away is not one that lost the session: no sign-in page for that.
    await expect.poll(() => proxy.refused).toBeGreaterThanOrEqual(3);
    expect(await page.getByRole("button", { name: "Se connecter" }).count()).toBe(0);

    // It comes back having forgotten every session: the socket is refused from now on.
    home.endSessions();
    proxy.setMode("pass");
    await page.getByRole("button", { name: "Se connecter" }).waitFor();
    await page.screenshot({ path: join(shots, "session-lost.png") });

    await signIn(page);
    await expect.poll(() => editorText(page)).toContain("Avant la coupure — pendant la panne");
    await page.locator(".sidebar .sync-dot.connected").waitFor();
    await expect.poll(serverTexts).toContain("Avant la coupure — pendant la panne");
    expect(errors).toEqual([]);
    await context.close();
  });

  test("with the server gone before the first note opens, a note opens and takes typing", async () => {
    const { context, page, errors } = await signedInPage("home");
    // Once up, the page fetches ahead the parts a note needs.
    await page.waitForFunction(() => performance.getEntriesByName("tolvar:parts-fetched").length > 0);
    expect(await page.locator(".note-view").count()).toBe(0);

    proxy.setMode("down");
    home.dropSockets();
    await page.locator(".sidebar .sync-dot.disconnected").waitFor();
    await page.locator('.sidebar [data-selkey^="n:"]').first().click();
    await page.click(".note-view .cm-content");
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" Écrit hors ligne");
    await expect.poll(() => editorText(page)).toContain("Écrit hors ligne");
    expect(await page.getByText("Impossible de charger cette partie de l'application.").count()).toBe(0);
    await page.screenshot({ path: join(shots, "offline-note.png") });
    expect(errors).toEqual([]);
    await context.close();
  });
});
