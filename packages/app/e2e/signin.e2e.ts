import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "./support/browser";
import { startHomeServer, type HomeServer } from "./support/homeServer";
import { serveDist, type Served } from "./support/servers";

const shots = join(import.meta.dirname, "..", "test-results", "signin");

let dist: Served;
let home: HomeServer;
let browser: Browser;

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  dist = await serveDist();
  // The home server serves the built page itself (through the proxy), so the page's origin is the server's.
  home = await startHomeServer({ users: { camille: "s3cret-pw" }, proxyTo: dist.url, orvel: true });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await home?.close();
  await dist?.close();
});

const storedTexts = (page: Page) =>
  page.evaluate(() => [...Object.values(localStorage), ...Object.values(sessionStorage), document.cookie].join("\n"));

describe("browser sign-in against the home server", () => {
  test("signs in, replicates with the serving host, shows the account, signs out", async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(`${home.url}/`);

    const submit = page.getByRole("button", { name: "Se connecter" });
    await submit.waitFor();
    expect(await submit.isDisabled()).toBe(true);
    await page.screenshot({ path: join(shots, "login.png") });

    // A refusal shows the server's text and keeps what was typed.
    await page.getByLabel("Nom d'utilisateur").fill("camille");
    await page.getByLabel("Mot de passe").fill("wrong");
    await submit.click();
    expect(await page.getByRole("alert").textContent()).toBe("Identifiants incorrects.");
    expect(await page.getByLabel("Nom d'utilisateur").inputValue()).toBe("camille");

    await page.getByLabel("Mot de passe").fill("s3cret-pw");
    await page.getByLabel("Mot de passe").press("Enter");
    await page.getByRole("navigation", { name: "Navigation principale" }).waitFor();
    expect(home.logins.at(-1)).toEqual({ username: "camille", password: "s3cret-pw" });

    // The replication opens on the page's own host, authenticated by the session cookie alone.
    await expect.poll(() => home.doc("tolvar").getMap("notes").size).toBeGreaterThan(0);
    expect(home.sockets.some((s) => s.startsWith("/tolvar") && !s.includes("token"))).toBe(true);

    // The operations assistant talks to the same origin: cookie session, CSRF token on every POST.
    await page.keyboard.press("Control+Shift+J");
    const orvel = page.getByRole("dialog", { name: "Tolvar Orvel" });
    await orvel.getByRole("textbox", { name: "Question à Orvel" }).fill("Le NAS est-il plein ?");
    await orvel.getByRole("button", { name: "Envoyer" }).click();
    await orvel.locator(".orvel-msg-assistant strong").getByText("Le NAS est-il plein ?").waitFor();
    expect(await orvel.locator(".orvel-meta").textContent()).toBe("Ollama PC1.2 sInsérer dans la note");
    await page.screenshot({ path: join(shots, "orvel.png") });
    const posts = home.orvelCalls.filter((c) => c.method === "POST");
    expect(posts).toEqual([{ method: "POST", path: "/chat/conversations", auth: "session", csrf: "valid" }]);
    expect(home.orvelCalls.every((c) => c.auth === "session")).toBe(true);
    expect(home.orvelCalls.filter((c) => c.path === "/chat/conversations/conv-1").length).toBeGreaterThanOrEqual(3);
    await orvel.getByRole("button", { name: "Fermer" }).click();

    await page.getByRole("button", { name: "Réglages" }).click();
    const dialog = page.getByRole("dialog", { name: "Réglages" });
    await dialog.getByRole("tab", { name: "Compte" }).click();
    await expect
      .poll(() => dialog.locator(".sync-status-row").textContent())
      .toBe(" Connectée — synchronisation en temps réel");
    await page.screenshot({ path: join(shots, "account.png") });

    // Nothing the page keeps holds the password; the session cookie is not readable by scripts.
    expect(await storedTexts(page)).not.toContain("s3cret-pw");

    await Promise.all([page.waitForEvent("load"), dialog.getByRole("button", { name: "Se déconnecter" }).click()]);
    expect(home.logouts).toEqual([{ csrf: "valid" }]);
    await page.getByRole("button", { name: "Se connecter" }).waitFor();
    expect(await page.getByLabel("Nom d'utilisateur").inputValue()).toBe("");
    expect(errors).toEqual([]);
    await context.close();
  });
});
