/**
 * The desktop's sync set-up in the built page, with the host played in Chromium (its credential store a
 * map): the sync tab signs in to a stand-in home server across origins, the password goes only to the
 * credential store, what the user types reaches the server, the server's changes reach the open editor,
 * and the next start connects again with the stored password.
 */
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { mkdirSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import * as Y from "yjs";
import { launchChromium } from "./support/browser";
import { openEmulatedDesktop } from "./support/emulatedHost";
import { startHomeServer, type HomeServer } from "./support/homeServer";
import { serveDist, type Served } from "./support/servers";

let browser: Browser;
let site: Served;
let home: HomeServer;
let documents: string;
const shots = resolve(import.meta.dirname, "../test-results/sync-desktop");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  documents = await mkdtemp(join(tmpdir(), "tolvar-sync-"));
  [browser, site, home] = await Promise.all([launchChromium(), serveDist(), startHomeServer({ users: { camille: "jardin-2026" } })]);
});
afterAll(async () => {
  await browser?.close();
  await Promise.all([site?.close(), home?.close()]);
  if (documents) await rm(documents, { recursive: true, force: true });
});

/** The built page as the desktop host shows it; `keyring` plays the operating system's credential store. */
const openDesktop = (keyring: Map<string, string>) => openEmulatedDesktop(browser, { documents, keyring, userName: "camille", firstView: "notes" });

async function openSyncTab(page: Page) {
  await page.click('.rail-btn[aria-label="Réglages"]');
  const dialog = page.locator('[role="dialog"][aria-label="Réglages"]');
  await dialog.locator('[role="tab"]', { hasText: "Synchronisation" }).click();
  await dialog.getByRole("checkbox", { name: "Activer la synchronisation" }).waitFor();
  return dialog;
}

describe("desktop sync settings", () => {
  test("sign-in from the sync tab, the password kept in the credential store, replication both ways, reconnection at the next start", async () => {
    const keyring = new Map<string, string>();
    const page = await openDesktop(keyring);
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(site.url);
    await page.waitForSelector(".app");

    const dialog = await openSyncTab(page);
    const status = dialog.locator(".sync-status-row");
    expect(await status.innerText()).toBe("Désactivée");
    const address = dialog.getByRole("textbox", { name: "Adresse du serveur" });
    expect(await address.isDisabled()).toBe(true);
    await dialog.getByRole("checkbox", { name: "Activer la synchronisation" }).check();
    await address.fill(`${home.url}/`);
    await dialog.getByRole("textbox", { name: "Nom d'utilisateur" }).fill("camille");
    const password = dialog.getByLabel("Mot de passe");
    await password.fill("mauvais");
    await dialog.getByRole("button", { name: "Appliquer" }).click();
    await expect.poll(() => status.innerText()).toBe("Identifiants incorrects.");
    await page.screenshot({ path: join(shots, "refused.png") });

    await password.fill("jardin-2026");
    await dialog.getByRole("button", { name: "Appliquer" }).click();
    await expect.poll(() => status.innerText()).toBe("Connectée — synchronisation en temps réel");
    await page.screenshot({ path: join(shots, "connected.png") });
    expect(JSON.stringify(home.logins.at(-1))).toBe('{"username":"camille","password":"jardin-2026","client":"desktop"}');
    const [socket] = home.sockets;
    expect(home.sockets).toEqual([socket]);
    expect(home.tokens.has(new URL(socket!, "http://x").searchParams.get("token")!)).toBe(true);
    await expect.poll(() => keyring.get("sync-password")).toBe("jardin-2026");
    const stored = await page.evaluate(() => localStorage.getItem("tolvar.sync"));
    expect(JSON.parse(stored!)).toEqual({ enabled: true, url: `${home.url}/`, username: "camille" });
    await dialog.getByRole("button", { name: "Fermer" }).click();
    await page.waitForSelector(".sidebar .sync-dot.connected");

    // What the user types reaches the server's replica.
    await page.keyboard.press("Control+n");
    await page.click(".note-view .cm-content");
    await page.keyboard.type("Réunion jeudi à 10 h");
    const contents = home.doc("tolvar").getMap<Y.Text>("contents");
    const findOnServer = () => [...contents.entries()].find(([, t]) => t.toString().includes("Réunion jeudi"));
    await expect.poll(() => findOnServer()?.[1].toString()).toBe("Réunion jeudi à 10 h");

    // A change from another device (made on the server's replica) shows in the open editor.
    findOnServer()![1].insert("Réunion jeudi à 10 h".length, ", salle B");
    await expect.poll(() => page.locator(".note-view .cm-content").innerText()).toContain("Réunion jeudi à 10 h, salle B");

    // The next start signs in again with the password from the credential store.
    const logins = home.logins.length;
    await page.reload();
    await page.waitForSelector(".sidebar .sync-dot.connected");
    expect(home.logins.slice(logins)).toEqual([{ username: "camille", password: "jardin-2026", client: "desktop" }]);
    const again = await openSyncTab(page);
    expect(await again.getByLabel("Mot de passe").inputValue()).toBe("jardin-2026");
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
