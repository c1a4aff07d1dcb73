import { afterEach, expect, test, vi } from "vitest";
import { anthropicComplete } from "./anthropic";
import { defaultAiSettings, type AiSettings } from "./aiSettings";
import { bodyOf, recordingFetch, type SeenRequest } from "./testStreams";

afterEach(() => vi.unstubAllGlobals());

const settings: AiSettings = {
  ...defaultAiSettings,
  enabled: true,
  provider: "anthropic",
  baseUrl: "https://api.anthropic.com",
  model: "",
  apiKey: "sk-ant-1",
};

function event(type: string, data: object): string {
  return `event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`;
}

/** A Messages stream: one text block per piece of `texts`' blocks, deltas as given, then the stop reason. */
function messageStream(blocks: string[][], stopReason = "end_turn"): string[] {
  const out = [
    event("message_start", {
      message: { id: "msg_1", type: "message", role: "assistant", model: "m", content: [], stop_reason: null, stop_sequence: null, usage: { input_tokens: 1, output_tokens: 0 } },
    }),
  ];
  blocks.forEach((deltas, index) => {
    out.push(event("content_block_start", { index, content_block: { type: "text", text: "" } }));
    for (const text of deltas) out.push(event("content_block_delta", { index, delta: { type: "text_delta", text } }));
    out.push(event("content_block_stop", { index }));
  });
  out.push(event("message_delta", { delta: { stop_reason: stopReason, stop_sequence: null }, usage: { output_tokens: 3 } }));
  out.push(event("message_stop", {}));
  return out;
}

function serve(answer: (seen: SeenRequest) => Response | Promise<Response>) {
  const fake = recordingFetch(answer);
  vi.stubGlobal("fetch", fake.fetch);
  return fake.seen;
}

const sse = (pieces: string[]) => new Response(bodyOf(pieces), { headers: { "content-type": "text/event-stream" } });

test.each<[string, Partial<AiSettings>, string, string]>([
  ["the preset address and no model", {}, "https://api.anthropic.com/v1/messages", "claude-opus-4-8"],
  ["a blank address and a model of spaces", { baseUrl: "  ", model: "   " }, "https://api.anthropic.com/v1/messages", "claude-opus-4-8"],
  ["a custom address and model", { baseUrl: " http://127.0.0.1:8787 ", model: " claude-x " }, "http://127.0.0.1:8787/v1/messages", "claude-x"],
])("the call with %s", async (_name, patch, url, model) => {
  const seen = serve(() => sse(messageStream([["ok"]])));
  await anthropicComplete({ ...settings, ...patch }, { system: "Sys", prompt: "Q", onChunk: () => {} });
  expect(seen).toHaveLength(1);
  expect(seen[0]!.url).toBe(url);
  expect(seen[0]!.headers.get("x-api-key")).toBe("sk-ant-1");
  expect(JSON.parse(String(seen[0]!.body))).toMatchObject({
    model,
    max_tokens: 32000,
    system: "Sys",
    messages: [{ role: "user", content: "Q" }],
    stream: true,
  });
});

test("text deltas stream to onChunk and the answer joins every text block", async () => {
  serve(() => sse(messageStream([["Bon", "jour"], [" à ", "vous"]])));
  const heard: string[] = [];
  await expect(anthropicComplete(settings, { system: "", prompt: "", onChunk: (c) => heard.push(c) })).resolves.toBe("Bonjour à vous");
  expect(heard).toEqual(["Bon", "jour", " à ", "vous"]);
});

test("a refusal rejects even after text was delivered", async () => {
  serve(() => sse(messageStream([["Je "]], "refusal")));
  const heard: string[] = [];
  await expect(anthropicComplete(settings, { system: "", prompt: "", onChunk: (c) => heard.push(c) })).rejects.toThrow(
    /^Le modèle a refusé cette demande\.$/,
  );
  expect(heard).toEqual(["Je "]);
});

const apiError = (status: number, message: string) =>
  Response.json({ type: "error", error: { type: "x", message } }, { status, headers: { "request-id": "r" } });

test.each<[string, () => Response | Promise<Response>, RegExp]>([
  ["401", () => apiError(401, "invalid x-api-key"), /^Clé API invalide \(401\)\.$/],
  ["429", () => apiError(429, "rate"), /^Quota atteint \(429\) — réessayez dans un instant\.$/],
  ["500", () => apiError(500, "Overloaded"), /^Erreur API \(500\) : .*Overloaded/],
  ["a refused connection", () => Promise.reject(new TypeError("fetch failed")), /^Serveur IA injoignable — vérifiez l’adresse et votre réseau\.$/],
])("failure %s, sent once", async (_name, answer, message) => {
  const seen = serve(answer);
  await expect(anthropicComplete(settings, { system: "", prompt: "", onChunk: () => {} })).rejects.toThrow(message);
  // Nothing is retried behind the user's back.
  expect(seen).toHaveLength(1);
});

test("a cancellation mid-answer rejects with the cancelled message and drops the pieces still coming", async () => {
  const controller = new AbortController();
  serve(() => sse(messageStream([["a", "b", "c"]])));
  const heard: string[] = [];
  const onChunk = (c: string) => {
    heard.push(c);
    controller.abort();
  };
  await expect(anthropicComplete(settings, { system: "", prompt: "", signal: controller.signal, onChunk })).rejects.toThrow(
    /^Requête annulée\.$/,
  );
  expect(heard).toEqual(["a"]);
});
