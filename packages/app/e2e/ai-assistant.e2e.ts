import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { launchChromium } from "./support/browser";
import { chromiumWithSources } from "./support/suite";
import { answerSignedIn } from "./support/signedIn";
import { streamCutMessage, unreadableStreamMessage } from "../src/ai/aiErrors";

/**
 * A stand-in for the home server's AI gateway on 127.0.0.1. Each chat answers its first piece at
 * once and holds the rest until the test releases it, so the page can be seen mid-stream.
 */
interface FakeGateway {
  url: string;
  bodies: Record<string, unknown>[];
  /** Transcription uploads (multipart bodies) and the transcripts to answer them with, in order. */
  uploads: { type: string; body: string }[];
  transcripts: string[];
  release: () => void;
  close: () => Promise<void>;
}

async function startFakeGateway(pieces: string[]): Promise<FakeGateway> {
  const bodies: Record<string, unknown>[] = [];
  const uploads: { type: string; body: string }[] = [];
  const transcripts: string[] = [];
  let releases: (() => void)[] = [];
  const cors = { "access-control-allow-origin": "*", "access-control-allow-headers": "*", "access-control-allow-methods": "POST" };
  const server: Server = createServer((req: IncomingMessage, res: ServerResponse) => {
    if (req.method === "OPTIONS") {
      res.writeHead(204, cors).end();
      return;
    }
    if (req.method === "POST" && req.url === "/v1/audio/transcriptions") {
      const parts: Buffer[] = [];
      req.on("data", (c: Buffer) => parts.push(c));
      req.on("end", () => {
        uploads.push({ type: String(req.headers["content-type"]), body: Buffer.concat(parts).toString("latin1") });
        res.writeHead(200, { ...cors, "content-type": "application/json" }).end(JSON.stringify({ text: transcripts.shift() ?? "" }));
      });
      return;
    }
    if (req.method !== "POST" || req.url !== "/api/v1/ai/chat") {
      res.writeHead(404, cors).end();
      return;
    }
    let raw = "";
    req.setEncoding("utf8");
    req.on("data", (c: string) => (raw += c));
    req.on("end", () => {
      bodies.push(JSON.parse(raw) as Record<string, unknown>);
      res.writeHead(200, { ...cors, "content-type": "text/event-stream", "cache-control": "no-cache" });
      const send = (event: object) => res.write(`data: ${JSON.stringify(event)}\n\n`);
      send({ delta: pieces[0] });
      releases.push(() => {
        for (const p of pieces.slice(1)) send({ delta: p });
        send({ done: true });
        res.end();
      });
    });
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    bodies,
    uploads,
    transcripts,
    release: () => {
      const pending = releases;
      releases = [];
      pending.forEach((r) => r());
    },
    close: () =>
      new Promise((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
}

const suite = chromiumWithSources();
let gateway: FakeGateway;
const shots = resolve(import.meta.dirname, "../test-results/ai-assistant");
const answerPieces = ["Hello", " everyone", ", welcome!"];

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  gateway = await startFakeGateway(answerPieces);
});
afterAll(async () => {
  await gateway?.close();
});

type Store = typeof import("../src/store");
declare const harness: { store: Store };

async function openApp(on = suite.browser, ai: object = { enabled: true, provider: "claude-code" }, gatewayUrl = gateway.url): Promise<Page> {
  const context = await on.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(
    ({ gatewayUrl, ai }) => {
      if (localStorage.getItem("tolvar.view") === null) localStorage.setItem("tolvar.view", "notes");
      localStorage.setItem("tolvar.ai", JSON.stringify(ai));
      // The page's own origin is the dev server: its gateway calls go to the stand-in instead.
      const realFetch = window.fetch.bind(window);
      window.fetch = (input: RequestInfo | URL, init?: RequestInit) =>
        String(input) === "/api/v1/ai/chat" ? realFetch(`${gatewayUrl}/api/v1/ai/chat`, init) : realFetch(input, init);
    },
    { gatewayUrl, ai },
  );
  await answerSignedIn(context);
  const page = await context.newPage();
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
  await page.waitForSelector(".cm-content");
  return page;
}

/** A fresh note holding `text`, open in the active tab (through the palette, as a user would). */
async function openNewNote(page: Page, text: string): Promise<string> {
  const id = await page.evaluate((t) => harness.store.createNote({ title: "Essai IA", content: t }), text);
  await page.keyboard.press("Control+k");
  await page.keyboard.type("Essai IA");
  await page.keyboard.press("Enter");
  await page.waitForSelector('.note-tab[title="Essai IA"]');
  await expect.poll(() => page.$eval(".cm-content", (e) => e.textContent)).toContain(text.split("\n")[0]);
  return id;
}

const noteText = (page: Page, id: string) => page.evaluate((n) => harness.store.getNoteContent(n), id);

describe("writing assistant in the app", () => {
  test("the slash menu opens it; a streamed answer grows, then goes below the note", async () => {
    const page = await openApp();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    const id = await openNewNote(page, "Bonjour à tous");

    await page.click(".cm-content");
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("/ia");
    // The list takes Enter only once it shows the results for what was typed (while they are pending it
    // is marked disabled) and has been open for its interaction delay (75 ms of the page's clock);
    // before that, Enter starts a new line.
    const menu = ".cm-tooltip-autocomplete:not(.cm-tooltip-autocomplete-disabled)";
    await page.waitForFunction((sel) => {
      const w = window as unknown as { menuSince?: number };
      if (!document.querySelector(`${sel} li[aria-selected]`)) return false;
      w.menuSince ??= Date.now();
      return Date.now() - w.menuSince >= 100;
    }, menu);
    const first = await page.$eval(`${menu} li[aria-selected] .cm-completionLabel`, (e) => e.textContent);
    expect(first).toBe("Demander à l’IA");
    await page.keyboard.press("Enter");

    const panel = page.locator('.ai-panel[role="dialog"][aria-label="Assistant IA"]');
    await panel.waitFor();
    expect(await panel.locator(".ai-target").textContent()).toBe("Note entière");
    // The slash and its query are gone; the focus is in the instruction field.
    expect(await noteText(page, id)).toBe("Bonjour à tous\n");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Consigne");

    await panel.getByRole("button", { name: "Traduire en anglais" }).click();
    await expect.poll(() => panel.locator(".ai-result").textContent()).toBe("Hello▋");
    expect(await panel.getByRole("button", { name: "Arrêter" }).isVisible()).toBe(true);
    await page.screenshot({ path: join(shots, "streaming.png") });

    gateway.release();
    await expect.poll(() => panel.locator(".ai-result").textContent()).toBe("Hello everyone, welcome!");
    const body = gateway.bodies.at(-1)!;
    expect(body.provider).toBe("claude-code");
    expect(String(body.system)).toMatch(/^Tu es l'assistant d'écriture d'Tolvar Notes/);
    expect(body.prompt).toBe("Traduis ce texte en anglais.\n\nTexte :\n\nBonjour à tous\n");
    await page.screenshot({ path: join(shots, "answered.png") });

    await panel.getByRole("button", { name: "Insérer en dessous" }).click();
    await page.waitForSelector(".ai-panel", { state: "detached" });
    await expect.poll(() => noteText(page, id)).toBe("Bonjour à tous\n\n\nHello everyone, welcome!");
    expect(errors).toEqual([]);
  });

  test("the floating button opens it on the selection; it can be dragged, and Escape closes the panel", async () => {
    const page = await openApp();
    const id = await openNewNote(page, "Une phrase à corriger.");
    const bubble = page.locator(".ai-bubble");
    await bubble.waitFor();
    const main = await page.locator("main.main").boundingBox();
    const box = (await bubble.boundingBox())!;
    expect([Math.round(main!.x + main!.width - (box.x + box.width)), Math.round(main!.y + main!.height - (box.y + box.height))]).toEqual([22, 22]);

    // Select "phrase" in the editor, then open the assistant from the button.
    await page.evaluate(() => {
      const line = document.querySelector(".cm-line")!;
      const text = line.firstChild!;
      const range = document.createRange();
      range.setStart(text, 4);
      range.setEnd(text, 10);
      const sel = window.getSelection()!;
      sel.removeAllRanges();
      sel.addRange(range);
    });
    await expect.poll(() => page.evaluate(() => window.getSelection()?.toString())).toBe("phrase");
    await bubble.click();
    const panel = page.locator(".ai-panel");
    await panel.waitFor();
    expect(await panel.locator(".ai-target").textContent()).toBe("Sélection · 6 caractères");
    expect(await panel.getByRole("button", { name: "Remplacer la sélection" }).count()).toBe(0);
    await panel.getByRole("button", { name: "Corriger" }).click();
    await expect.poll(() => panel.locator(".ai-result").textContent()).toBe("Hello▋");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".ai-panel", { state: "detached" });
    gateway.release();
    expect(await noteText(page, id)).toBe("Une phrase à corriger.");

    // A drag of 100 px to the left moves the button and is remembered; it opens nothing.
    const start = (await bubble.boundingBox())!;
    await page.mouse.move(start.x + 23, start.y + 23);
    await page.mouse.down();
    await page.mouse.move(start.x - 27, start.y + 23, { steps: 4 });
    await page.mouse.move(start.x - 77, start.y + 23, { steps: 4 });
    await page.mouse.up();
    expect(await page.locator(".ai-panel").count()).toBe(0);
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("tolvar.aiBubble")))!)).toEqual({ right: 122, bottom: 22 });
    await page.screenshot({ path: join(shots, "bubble-moved.png") });

    // A double click: its first click opens the panel over the button, the pair puts the button back and
    // leaves no panel behind.
    await bubble.dblclick();
    await expect.poll(() => page.evaluate(() => localStorage.getItem("tolvar.aiBubble"))).toBeNull();
    expect(await bubble.getAttribute("style")).toBe("right: 22px; bottom: 22px;");
    await page.waitForSelector(".ai-panel", { state: "detached" });

    // A new note put in the tab while the panel is open gets a panel of its own, over its own (empty) text.
    await page.keyboard.press("Control+j");
    await page.locator(".ai-panel").waitFor();
    expect(await page.locator(".ai-panel .empty-hint").count()).toBe(0);
    await page.keyboard.press("Control+n");
    await page.locator(".ai-panel .empty-hint").waitFor();
    expect(await page.locator('.ai-panel button:text-is("Corriger")').isDisabled()).toBe(true);
    expect(await noteText(page, id)).toBe("Une phrase à corriger.");
  });

  test("dictation records the (fake) microphone, sends it for transcription and inserts the text", async () => {
    // Chromium's stand-in microphone, granted without asking.
    const withMic = await launchChromium(["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]);
    try {
      const page = await openApp(withMic, {
        enabled: true,
        provider: "local",
        model: "llama3.2",
        baseUrl: `${gateway.url}/v1/`,
        transcriptionModel: "whisper-test",
      });
      const id = await openNewNote(page, "Compte rendu");
      gateway.transcripts.push("bonjour depuis le micro", "et la suite");
      await page.keyboard.press("Control+j");
      const panel = page.locator(".ai-panel");
      await panel.waitFor();
      for (const _ of [1, 2]) {
        await panel.getByRole("button", { name: "Dicter à voix haute" }).click();
        await panel.getByRole("button", { name: "Arrêter la dictée" }).waitFor();
        expect(await panel.locator(".ai-mic").getAttribute("class")).toBe("ai-mic recording");
        await page.waitForTimeout(600);
        await panel.getByRole("button", { name: "Arrêter la dictée" }).click();
        await panel.getByRole("button", { name: "Dicter à voix haute" }).waitFor();
      }
      expect(await panel.locator(".ai-dictation-text").textContent()).toBe("bonjour depuis le micro et la suite");
      expect(await panel.locator(".ai-error").count()).toBe(0);
      await page.screenshot({ path: join(shots, "dictation.png") });
      const upload = gateway.uploads[0];
      expect(upload.type).toMatch(/^multipart\/form-data; boundary=/);
      expect(upload.body).toMatch(/name="file"; filename="dictee\.(webm|ogg|mp4)"/);
      expect(upload.body).toMatch(/name="model"\r\n\r\nwhisper-test\r\n/);
      expect(upload.body).toMatch(/name="response_format"\r\n\r\njson\r\n/);

      await panel.getByRole("button", { name: "Insérer la dictée" }).click();
      await page.waitForSelector(".ai-panel", { state: "detached" });
      await expect.poll(() => noteText(page, id)).toBe("Compte rendu\n\nbonjour depuis le micro et la suite");
    } finally {
      await withMic.close();
    }
  });
});


/** How a streamed answer ends: whole, with a line that is not JSON, or with the connection cut. */
type Ending = "whole" | "unreadable" | "cut";

/**
 * A slow gateway on 127.0.0.1: each chat answers its first piece at once, then holds the rest until the
 * test releases it and ends as `ending` says.
 */
async function startSlowGateway() {
  let ending: Ending = "whole";
  let releases: (() => void)[] = [];
  const cors = { "access-control-allow-origin": "*", "access-control-allow-headers": "*", "access-control-allow-methods": "POST" };
  const server: Server = createServer((req: IncomingMessage, res: ServerResponse) => {
    if (req.method === "OPTIONS") return void res.writeHead(204, cors).end();
    if (req.method !== "POST" || req.url !== "/api/v1/ai/chat") return void res.writeHead(404, cors).end();
    req.resume();
    req.on("end", () => {
      res.writeHead(200, { ...cors, "content-type": "text/event-stream", "cache-control": "no-cache" });
      const send = (event: object) => res.write(`data: ${JSON.stringify(event)}\n\n`);
      send({ delta: "Réponse" });
      releases.push(() => {
        if (ending === "cut") return void res.destroy();
        if (ending === "unreadable") res.write("data: {coupé\n\n");
        send({ delta: " suite" });
        send({ done: true });
        res.end();
      });
    });
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    endWith: (next: Ending) => (ending = next),
    release: () => {
      const pending = releases;
      releases = [];
      pending.forEach((r) => r());
    },
    close: () =>
      new Promise<void>((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
}

describe("an answer that goes wrong part-way", () => {
  let slow: Awaited<ReturnType<typeof startSlowGateway>>;
  beforeAll(async () => {
    slow = await startSlowGateway();
  });
  afterAll(async () => slow?.close());

  test.each([
    ["a line of the stream is not JSON", "unreadable", unreadableStreamMessage],
    ["the connection is cut midway", "cut", streamCutMessage],
  ] as const)("%s: the panel says so in French and the part that came cannot replace the note", async (_what, ending, message) => {
    slow.endWith(ending);
    const page = await openApp(suite.browser, { enabled: true, provider: "claude-code" }, slow.url);
    const id = await openNewNote(page, "Texte de départ");
    await page.keyboard.press("Control+j");
    const panel = page.locator(".ai-panel");
    await panel.waitFor();
    await panel.getByRole("button", { name: "Reformuler" }).click();
    await expect.poll(() => panel.locator(".ai-result").textContent()).toBe("Réponse▋");
    slow.release();
    // Read without waiting: an alert that never comes fails the poll instead of holding it.
    await expect.poll(() => panel.locator('[role="alert"]').allTextContents()).toEqual([message]);
    expect(await panel.locator(".ai-result").textContent()).toBe("Réponse");
    expect(await panel.getByRole("button", { name: "Remplacer la note" }).isDisabled()).toBe(true);
    await panel.getByRole("button", { name: "Insérer en dessous" }).click();
    await expect.poll(() => noteText(page, id)).toBe("Texte de départ\n\nRéponse");
    await page.context().close();
  });
});
