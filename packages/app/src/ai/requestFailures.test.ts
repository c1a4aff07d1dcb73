// Failures of real HTTP exchanges with a stand-in AI server on 127.0.0.1: what the user reads when a
// request is cancelled at each stage, and how an Anthropic refusal reads.
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { defaultAiSettings, type AiSettings } from "./aiSettings";
import { anthropicComplete } from "./anthropic";
import { gatewayComplete } from "./gateway";
import { openAiComplete } from "./openAi";
import type { AiRequest } from "./aiRequests";
import { streamCutMessage, unreadableStreamMessage } from "./aiErrors";

type Handler = (req: IncomingMessage, res: ServerResponse) => void;

let handler: Handler = (_req, res) => res.writeHead(404).end();
let base = "";
const server = createServer((req, res) => handler(req, res));
const open = new Set<ServerResponse>();

beforeAll(async () => {
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterEach(() => {
  vi.unstubAllGlobals();
  for (const res of open) res.destroy();
  open.clear();
});
afterAll(async () => {
  server.closeAllConnections();
  await new Promise<void>((ok) => server.close(() => ok()));
});

/** Sends the headers (and `first`, when given), then stalls like a local model that never finishes. */
function stallAfterHeaders(first?: string): void {
  handler = (_req, res) => {
    open.add(res);
    res.writeHead(200, { "content-type": "text/event-stream" });
    res.flushHeaders();
    if (first) res.write(first);
  };
}

/**
 * The page's fetch, sending relative addresses (the gateway's, on the page's own origin) to the stand-in
 * server; resolves `answered` once the response's headers have reached the page.
 */
function fetchWatchingHeaders(): Promise<void> {
  const real = globalThis.fetch;
  return new Promise((answered) => {
    vi.stubGlobal("fetch", async (input: string, init?: RequestInit) => {
      const response = await real(input.startsWith("/") ? `${base}${input}` : input, init);
      answered();
      return response;
    });
  });
}

const openAiSettings: AiSettings = { ...defaultAiSettings, enabled: true, provider: "local", model: "m", apiKey: "" };

type Transport = (signal: AbortSignal, onChunk: (piece: string) => void) => Promise<string>;

const transports: [string, Transport, string][] = [
  [
    "OpenAI-compatible",
    (signal, onChunk) => openAiComplete({ ...openAiSettings, baseUrl: `${base}/v1` }, { system: "", prompt: "", signal, onChunk }),
    `data: ${JSON.stringify({ choices: [{ delta: { content: "Bon" } }] })}\n`,
  ],
  [
    "gateway",
    (signal, onChunk) => gatewayComplete(openAiSettings, { system: "", prompt: "", signal, onChunk }),
    `data: ${JSON.stringify({ delta: "Bon" })}\n`,
  ],
];

async function outcome(request: Promise<string>): Promise<string> {
  return request.then(
    (text) => `resolved: ${text}`,
    (error: unknown) => (error instanceof Error ? error.message : String(error)),
  );
}

describe.each(transports)("a cancelled %s request reads « Requête annulée. »", (_name, send, firstPiece) => {
  test("after the headers came, before any text", async () => {
    stallAfterHeaders();
    const answered = fetchWatchingHeaders();
    const controller = new AbortController();
    const request = outcome(send(controller.signal, () => {}));
    await answered;
    controller.abort();
    expect(await request).toBe("Requête annulée.");
  });

  test("after a first piece of the answer", async () => {
    stallAfterHeaders(firstPiece);
    void fetchWatchingHeaders();
    const controller = new AbortController();
    const heard: string[] = [];
    const request = outcome(
      send(controller.signal, (piece) => {
        heard.push(piece);
        controller.abort();
      }),
    );
    expect(await request).toBe("Requête annulée.");
    expect(heard).toEqual(["Bon"]);
  });

  test("cancelled with a reason of the caller's own", async () => {
    stallAfterHeaders();
    const answered = fetchWatchingHeaders();
    const controller = new AbortController();
    const request = outcome(send(controller.signal, () => {}));
    await answered;
    controller.abort("fermeture du panneau");
    expect(await request).toBe("Requête annulée.");
  });
});

describe.each(transports)("a %s answer that goes wrong part-way is a French error, not a whole answer", (_name, send, firstPiece) => {
  test.each([
    ["the connection is cut after a first piece", (res: ServerResponse) => res.destroy(), streamCutMessage],
    ["a line that is not JSON comes after a first piece", (res: ServerResponse) => res.end(`data: {coupé\n${firstPiece}`), unreadableStreamMessage],
  ])("%s", async (_what, then, message) => {
    handler = (_req, res) => {
      open.add(res);
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.write(firstPiece, () => setTimeout(() => then(res), 20));
    };
    void fetchWatchingHeaders();
    const heard: string[] = [];
    expect(await outcome(send(new AbortController().signal, (piece) => heard.push(piece)))).toBe(message);
    expect(heard).toEqual(["Bon"]);
  });
});

test("a local server's 429 reads in French with what to do", async () => {
  handler = (_req, res) => res.writeHead(429, { "content-type": "application/json" }).end('{"error":{"message":"Too many requests"}}');
  const local = openAiComplete({ ...openAiSettings, baseUrl: `${base}/v1` }, { system: "", prompt: "", onChunk: () => {} });
  expect(await outcome(local)).toBe("Le serveur IA a répondu 429 — Too many requests — quota atteint ou trop de requêtes, réessayez dans un instant.");
});

describe("Anthropic refusals show the message inside the body", () => {
  const anthropicSettings = (): AiSettings => ({
    ...defaultAiSettings,
    enabled: true,
    provider: "anthropic",
    baseUrl: base,
    apiKey: "sk-ant-1",
  });
  const request = (): AiRequest => ({ system: "", prompt: "Q", onChunk: () => {} });
  const refusal = (type: string, message: string) => JSON.stringify({ type: "error", error: { type, message } });

  test.each([
    [529, refusal("overloaded_error", "Overloaded"), "Erreur API (529) : Overloaded"],
    [400, refusal("invalid_request_error", "max_tokens: 64000 > 32000"), "Erreur API (400) : max_tokens: 64000 > 32000"],
    [500, "<html>Bad gateway</html>", "Erreur API (500) : <html>Bad gateway</html>"],
  ])("status %i", async (status, body, message) => {
    handler = (_req, res) => res.writeHead(status, { "content-type": "application/json" }).end(body);
    expect(await outcome(anthropicComplete(anthropicSettings(), request()))).toBe(message);
  });

  test("an error event in the middle of the stream", async () => {
    handler = (_req, res) => {
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.end(`event: error\ndata: ${refusal("overloaded_error", "Overloaded")}\n\n`);
    };
    expect(await outcome(anthropicComplete(anthropicSettings(), request()))).toBe("Erreur API (?) : Overloaded");
  });
});
