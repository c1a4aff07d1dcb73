import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { mkdirSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "./support/browser";
import { openEmulatedDesktop } from "./support/emulatedHost";
import { serveDist, type Served } from "./support/servers";

// The assistant's settings tab in the built page, its connection test answered by stand-ins on 127.0.0.1:
// on the desktop an OpenAI-compatible server reached straight from the page (across origins, as a local
// Ollama is), in a browser the home server's gateway on the page's own origin.

interface Seen {
  path: string;
  authorization: string | undefined;
  body: Record<string, unknown>;
}

let browser: Browser;
let desktopSite: Served;
let webSite: Served;
let aiServer: Served;
let documents: string;
const seen: Seen[] = [];
const shots = resolve(import.meta.dirname, "../test-results/ai-settings");

async function readJson(req: IncomingMessage): Promise<Record<string, unknown>> {
  let text = "";
  for await (const piece of req) text += String(piece);
  return JSON.parse(text) as Record<string, unknown>;
}

/** Streams `events` one by one, a little apart, as a model writing its answer does. */
async function stream(res: ServerResponse, events: string[]): Promise<void> {
  res.writeHead(200, { "content-type": "text/event-stream", "access-control-allow-origin": "*" });
  for (const event of events) {
    res.write(event);
    await new Promise((r) => setTimeout(r, 20));
  }
  res.end();
}

async function openAiCompatible(req: IncomingMessage, res: ServerResponse): Promise<void> {
  const cors = {
    "access-control-allow-origin": "*",
    "access-control-allow-headers": "content-type, authorization",
    "access-control-allow-methods": "POST",
  };
  if (req.method === "OPTIONS") {
    res.writeHead(204, cors).end();
    return;
  }
  const body = await readJson(req);
  seen.push({ path: req.url ?? "", authorization: req.headers.authorization, body });
  if (req.url !== "/v1/chat/completions") {
    res.writeHead(404, cors).end("Not found");
  } else if (body.model === "inconnu") {
    res.writeHead(404, { ...cors, "content-type": "application/json" }).end(JSON.stringify({ error: { message: 'model "inconnu" not found' } }));
  } else {
    const piece = (content: string) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n\n`;
    await stream(res, [piece("O"), piece("K"), "data: [DONE]\n\n"]);
  }
}

async function gateway(req: IncomingMessage, res: ServerResponse): Promise<void> {
  const body = await readJson(req);
  seen.push({ path: req.url ?? "", authorization: req.headers.authorization, body });
  if (body.model === "inconnu") {
    res.writeHead(502, { "content-type": "application/json" }).end(JSON.stringify({ error: "Modèle introuvable sur le serveur." }));
  } else {
    await stream(res, ['data: {"delta":"O"}\n', 'data: {"delta":"K","done":true}\n']);
  }
}

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  documents = await mkdtemp(join(tmpdir(), "tolvar-ai-"));
  const ai = createServer((req, res) => void openAiCompatible(req, res));
  await new Promise<void>((ok) => ai.listen(0, "127.0.0.1", ok));
  aiServer = {
    url: `http://127.0.0.1:${(ai.address() as AddressInfo).port}/`,
    close: () => new Promise((ok) => ai.close(() => ok())),
  };
  const signedIn = (_req: IncomingMessage, res: ServerResponse) =>
    res.writeHead(200, { "content-type": "application/json" }).end('{"authenticated":true,"loginEnabled":true}');
  [browser, desktopSite, webSite] = await Promise.all([
    launchChromium(),
    serveDist(),
    serveDist(undefined, { "/auth/me": signedIn, "/api/v1/ai/chat": (req, res) => void gateway(req, res) }),
  ]);
});
afterAll(async () => {
  await browser?.close();
  await Promise.all([desktopSite?.close(), webSite?.close(), aiServer?.close()]);
  if (documents) await rm(documents, { recursive: true, force: true });
});

/** The built page as the desktop host shows it; `keyring` plays the operating system's credential store. */
const openDesktop = (keyring: Map<string, string>) => openEmulatedDesktop(browser, { documents, keyring, userName: "ada" });

async function openAiTab(page: Page) {
  await page.waitForSelector(".app");
  await page.click('.rail-btn[aria-label="Réglages"]');
  const dialog = page.locator('[role="dialog"][aria-label="Réglages"]');
  await dialog.locator('[role="tab"]', { hasText: "Intelligence artificielle" }).click();
  await dialog.getByRole("checkbox", { name: "Activer l'assistant IA" }).waitFor();
  return dialog;
}

describe("assistant settings tab", () => {
  test("desktop: a local server is tested, the stored key is used, and a refusal is shown", async () => {
    seen.length = 0;
    const keyring = new Map([["ai-api-key", "sk-stored-1"]]);
    const page = await openDesktop(keyring);
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(desktopSite.url);
    const dialog = await openAiTab(page);
    const testButton = dialog.getByRole("button", { name: "Tester la connexion" });
    expect(await testButton.isDisabled()).toBe(true);

    await dialog.getByRole("checkbox", { name: "Activer l'assistant IA" }).check();
    await dialog.locator('[role="group"][aria-label="Fournisseur"] button', { hasText: "Local" }).click();
    const address = dialog.getByRole("textbox", { name: "Adresse de l'API" });
    expect(await address.getAttribute("placeholder")).toBe("http://localhost:11434/v1");
    expect(await dialog.getByRole("textbox", { name: "Modèle", exact: true }).inputValue()).toBe("llama3.2");
    const key = dialog.getByLabel("Clé API");
    expect([await key.getAttribute("type"), await key.inputValue()]).toEqual(["password", "sk-stored-1"]);
    await address.fill(`${aiServer.url}v1/`);

    await testButton.click();
    await dialog.locator(".ai-test-ok").waitFor();
    expect(await dialog.locator(".ai-test-ok").textContent()).toBe("Le modèle répond");
    await page.screenshot({ path: join(shots, "desktop-local-ok.png") });
    expect(seen.map((s) => [s.path, s.authorization, s.body.model, s.body.stream])).toEqual([
      ["/v1/chat/completions", "Bearer sk-stored-1", "llama3.2", true],
    ]);
    expect(seen[0]!.body.messages).toEqual([
      { role: "system", content: "Tu es un assistant de test. Réponds uniquement « OK »." },
      { role: "user", content: "Réponds uniquement « OK »." },
    ]);

    // Emptying the key removes it from the credential store; the next test goes without authorisation.
    await key.fill("");
    expect(await dialog.locator(".ai-test-ok").count()).toBe(0);
    await dialog.getByRole("textbox", { name: "Modèle", exact: true }).fill("inconnu");
    await testButton.click();
    await dialog.locator(".ai-test-error").waitFor();
    expect(await dialog.locator(".ai-test-error").textContent()).toBe('Le serveur IA a répondu 404 — model "inconnu" not found');
    expect(seen[1]!.authorization).toBeUndefined();
    await expect.poll(() => keyring.has("ai-api-key")).toBe(false);
    await page.screenshot({ path: join(shots, "desktop-local-refused.png") });

    await key.fill("sk-new-2");
    // The credential store answers asynchronously, through the host.
    await expect.poll(() => keyring.get("ai-api-key")).toBe("sk-new-2");
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem("tolvar.ai")))!) as Record<string, unknown>;
    expect(stored).toMatchObject({ enabled: true, provider: "local", baseUrl: `${aiServer.url}v1/`, model: "inconnu" });
    expect(stored).not.toHaveProperty("apiKey");

    // A new start takes the key back from the credential store.
    await page.reload();
    const again = await openAiTab(page);
    await expect.poll(() => again.getByLabel("Clé API").inputValue()).toBe("sk-new-2");
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("browser: Claude Code answers through the home server's gateway, and its refusal is shown", async () => {
    seen.length = 0;
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(webSite.url);
    const dialog = await openAiTab(page);
    await dialog.getByRole("checkbox", { name: "Activer l'assistant IA" }).check();
    expect(await dialog.locator('[role="group"][aria-label="Fournisseur"] button[aria-pressed="true"]').textContent()).toBe("Claude Code");
    expect(await dialog.getByRole("textbox", { name: "Chemin du binaire" }).count()).toBe(0);

    await dialog.getByRole("button", { name: "Tester la connexion" }).click();
    await dialog.locator(".ai-test-ok").waitFor();
    expect(seen.map((s) => [s.path, s.body.provider, s.body.model, s.body.prompt])).toEqual([
      ["/api/v1/ai/chat", "claude-code", "", "Réponds uniquement « OK »."],
    ]);
    await page.screenshot({ path: join(shots, "browser-gateway-ok.png") });

    await dialog.getByRole("textbox", { name: "Modèle", exact: true }).fill(" inconnu ");
    await dialog.getByRole("button", { name: "Tester la connexion" }).click();
    await dialog.locator(".ai-test-error").waitFor();
    expect(await dialog.locator(".ai-test-error").textContent()).toBe("Modèle introuvable sur le serveur.");
    expect(seen[1]!.body.model).toBe("inconnu");
    expect(errors).toEqual([]);
    await context.close();
  });
});
