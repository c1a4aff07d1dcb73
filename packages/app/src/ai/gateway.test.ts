import { afterEach, expect, test, vi } from "vitest";
import { defaultAiSettings, type AiSettings } from "./aiSettings";
import { gatewayComplete } from "./gateway";
import { streamCutMessage, unreadableStreamMessage } from "./aiErrors";
import { bodyOf, recordingFetch, splitWithin } from "./testStreams";

afterEach(() => vi.unstubAllGlobals());

const settings: AiSettings = {
  ...defaultAiSettings,
  enabled: true,
  provider: "openai",
  model: " gpt-4o-mini ",
  baseUrl: " https://api.example/v1 ",
  apiKey: " sk-1 ",
};

function serve(response: () => Response) {
  const fake = recordingFetch(response);
  vi.stubGlobal("fetch", fake.fetch);
  return fake.seen;
}

async function run(pieces: (string | Uint8Array)[]) {
  serve(() => new Response(bodyOf(pieces)));
  const chunks: string[] = [];
  const result = gatewayComplete(settings, { system: "S", prompt: "P", onChunk: (c) => chunks.push(c) }).then(
    (text) => ({ text }),
    (error: Error) => ({ error: error.message }),
  );
  return { outcome: await result, chunks };
}

test("posts the request to the same-origin gateway with the trimmed settings, keys in order", async () => {
  const seen = serve(() => new Response(bodyOf(['data: {"done":true}\n'])));
  const controller = new AbortController();
  await gatewayComplete(settings, { system: " S ", prompt: "P", signal: controller.signal, onChunk: () => {} });
  expect(seen).toHaveLength(1);
  const [call] = seen;
  expect([call!.url, call!.method, call!.credentials]).toEqual(["/api/v1/ai/chat", "POST", "same-origin"]);
  expect(call!.headers.get("content-type")).toBe("application/json");
  expect(call!.signal).toBe(controller.signal);
  expect(call!.body).toBe(
    '{"provider":"openai","system":" S ","prompt":"P","model":"gpt-4o-mini","baseUrl":"https://api.example/v1","apiKey":"sk-1"}',
  );
});

test.each<[string, (string | Uint8Array)[], { text?: string; error?: string }, string[]]>([
  [
    "deltas in order, done ends it",
    ['data: {"delta":"Bon"}\n', 'data: {"delta":"jour"}\n', 'data: {"done":true}\n', 'data: {"delta":"late"}\n'],
    { text: "Bonjour" },
    ["Bon", "jour"],
  ],
  ["a line split between pieces", ['data: {"del', 'ta":"ab"}\n\n', 'data: {"done":true}\n'], { text: "ab" }, ["ab"]],
  ["a character split between pieces", [...splitWithin('data: {"delta":"été"}\n', "é"), 'data: {"done":true}\n'], { text: "été" }, ["été"]],
  ["a delta with done true in one event", ['data: {"delta":"a"}\n', 'data: {"delta":"b","done":true}\n'], { text: "ab" }, ["a", "b"]],
  ["other lines are skipped", ["event: x\n", ': ping\n', '  data:{"delta":"ok"}  \r\n'], { text: "ok" }, ["ok"]],
  [
    "a data line that is not JSON fails the request",
    ['data: {"delta":"a"}\n', "data: {oops\n", 'data: {"delta":"b"}\n', 'data: {"done":true}\n'],
    { error: unreadableStreamMessage },
    ["a"],
  ],
  ["an end without done keeps what came", ['data: {"delta":"x"}\n'], { text: "x" }, ["x"]],
  ["a last line without a line feed is not handled", ['data: {"delta":"x"}\n', 'data: {"delta":"y"}'], { text: "x" }, ["x"]],
  [
    "an error event rejects with its text after earlier deltas",
    ['data: {"delta":"a"}\n', 'data: {"error":"Modèle inconnu"}\n', 'data: {"delta":"b"}\n'],
    { error: "Modèle inconnu" },
    ["a"],
  ],
  ["an empty error is no error", ['data: {"error":"","delta":"a"}\n'], { text: "a" }, ["a"]],
])("stream: %s", async (_name, pieces, outcome, chunks) => {
  const got = await run(pieces);
  expect(got).toEqual({ outcome, chunks });
});

test.each<[string, () => Response, string]>([
  ["the gateway's own error", () => Response.json({ error: "Non connecté" }, { status: 401 }), "Non connecté"],
  ["an empty error", () => Response.json({ error: "" }, { status: 500 }), "La passerelle IA a répondu 500."],
  ["an HTML page", () => new Response("<h1>Bad gateway</h1>", { status: 502 }), "La passerelle IA a répondu 502."],
  ["no body", () => new Response(null, { status: 200 }), "Réponse sans contenu de la passerelle IA."],
])("refusal: %s", async (_name, response, message) => {
  serve(response);
  await expect(gatewayComplete(settings, { system: "", prompt: "", onChunk: () => {} })).rejects.toThrow(message);
});

test.each<[string, unknown, string]>([
  ["a failed network call", new TypeError("Failed to fetch"), "Serveur IA injoignable — vérifiez l’adresse (et CORS pour un serveur local, ex. OLLAMA_ORIGINS=*)."],
  ["a cancellation while sending", new DOMException("aborted", "AbortError"), "Requête annulée."],
])("sending fails: %s", async (_name, thrown, message) => {
  vi.stubGlobal("fetch", () => Promise.reject(thrown));
  await expect(gatewayComplete(settings, { system: "", prompt: "", onChunk: () => {} })).rejects.toThrow(message);
});

test("a broken stream rejects with a French text saying the answer is cut, not the engine's", async () => {
  let pulls = 0;
  const broken = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (pulls++ === 0) controller.enqueue(new TextEncoder().encode('data: {"delta":"a"}\n'));
      else controller.error(new TypeError("network error"));
    },
  });
  serve(() => new Response(broken));
  const chunks: string[] = [];
  await expect(gatewayComplete(settings, { system: "", prompt: "", onChunk: (c) => chunks.push(c) })).rejects.toThrow(
    streamCutMessage,
  );
  expect(chunks).toEqual(["a"]);
});
