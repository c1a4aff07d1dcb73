import { afterEach, expect, test, vi } from "vitest";
import { defaultAiSettings, type AiSettings } from "./aiSettings";
import { openAiComplete } from "./openAi";
import { unreadableStreamMessage } from "./aiErrors";
import { bodyOf, recordingFetch, splitWithin } from "./testStreams";

afterEach(() => vi.unstubAllGlobals());

const settings: AiSettings = {
  ...defaultAiSettings,
  enabled: true,
  provider: "openai",
  model: " gpt-4o-mini ",
  baseUrl: " https://api.example/v1/ ",
  apiKey: " sk-1 ",
};

function serve(response: () => Response) {
  const fake = recordingFetch(response);
  vi.stubGlobal("fetch", fake.fetch);
  return fake.seen;
}

const delta = (content: unknown) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n`;

test.each<[string, string, string, string | null]>([
  ["a trailing slash", " https://api.example/v1/ ", " sk-1 ", "Bearer sk-1"],
  ["several trailing slashes", "http://127.0.0.1:11434/v1//", "", null],
  ["a key of spaces", "https://api.example/v1", "   ", null],
])("the call: %s", async (_name, baseUrl, apiKey, authorization) => {
  const seen = serve(() => new Response(bodyOf(["data: [DONE]\n"])));
  const controller = new AbortController();
  await openAiComplete({ ...settings, baseUrl, apiKey }, { system: "S", prompt: "P", signal: controller.signal, onChunk: () => {} });
  const [call] = seen;
  expect(call!.url).toBe(`${baseUrl.trim().replace(/\/+$/, "")}/chat/completions`);
  expect(call!.url).not.toMatch(/\/\/chat/);
  expect(call!.method).toBe("POST");
  expect(call!.headers.get("content-type")).toBe("application/json");
  expect(call!.headers.get("authorization")).toBe(authorization);
  expect(call!.signal).toBe(controller.signal);
  expect(JSON.parse(String(call!.body))).toEqual({
    model: "gpt-4o-mini",
    stream: true,
    messages: [
      { role: "system", content: "S" },
      { role: "user", content: "P" },
    ],
  });
});

test.each<[string, (string | Uint8Array)[], string, string[]]>([
  ["only [DONE]", ["data: [DONE]\n"], "", []],
  ["pieces until [DONE]", [delta("Bon"), delta("jour"), "data: [DONE]\n", delta("late")], "Bonjour", ["Bon", "jour"]],
  ["a character split between pieces", [...splitWithin(delta("café"), "é"), "data: [DONE]\n"], "café", ["café"]],
  [
    "empty, missing and non-text contents and other lines are skipped",
    [delta(""), 'data: {"choices":[]}\n', delta(3), ": keep-alive\n", "\n", delta("ok")],
    "ok",
    ["ok"],
  ],
  ["an end without [DONE] keeps what came", [delta("a"), `  ${delta("b").trim()}  \r\n`], "ab", ["a", "b"]],
])("stream: %s", async (_name, pieces, text, chunks) => {
  serve(() => new Response(bodyOf(pieces)));
  const heard: string[] = [];
  await expect(openAiComplete(settings, { system: "", prompt: "", onChunk: (c) => heard.push(c) })).resolves.toBe(text);
  expect(heard).toEqual(chunks);
});

test("a data line that is not JSON fails the request instead of showing the rest as a whole answer", async () => {
  serve(() => new Response(bodyOf([delta("Début"), "data: {nope\n", delta("fin"), "data: [DONE]\n"])));
  const heard: string[] = [];
  await expect(openAiComplete(settings, { system: "", prompt: "", onChunk: (c) => heard.push(c) })).rejects.toThrow(
    unreadableStreamMessage,
  );
  expect(heard).toEqual(["Début"]);
});

const longBody = JSON.stringify({ detail: "x".repeat(300) });

test.each<[string, () => Response, string]>([
  [
    "429 with the error's message",
    () => Response.json({ error: { message: "Rate limit reached" } }, { status: 429 }),
    "Le serveur IA a répondu 429 — Rate limit reached — quota atteint ou trop de requêtes, réessayez dans un instant.",
  ],
  ["429 without a detail", () => new Response("", { status: 429 }), "Le serveur IA a répondu 429 — quota atteint ou trop de requêtes, réessayez dans un instant."],
  ["502 with an HTML body", () => new Response("<html>Bad Gateway</html>", { status: 502 }), "Le serveur IA a répondu 502"],
  ["JSON without an error message", () => new Response(longBody, { status: 404 }), `Le serveur IA a répondu 404 — ${longBody.slice(0, 200)}`],
  ["no body", () => new Response(null, { status: 200 }), "Réponse sans contenu du serveur IA."],
])("refusal: %s", async (_name, response, message) => {
  serve(response);
  const error = await openAiComplete(settings, { system: "", prompt: "", onChunk: () => {} }).catch((e: Error) => e);
  expect((error as Error).message).toBe(message);
});

test.each<[string, unknown, string]>([
  ["a refused connection", new TypeError("Failed to fetch"), "Serveur IA injoignable — vérifiez l’adresse (et CORS pour un serveur local, ex. OLLAMA_ORIGINS=*)."],
  ["a cancellation while sending", new DOMException("aborted", "AbortError"), "Requête annulée."],
])("sending fails: %s", async (_name, thrown, message) => {
  vi.stubGlobal("fetch", () => Promise.reject(thrown));
  await expect(openAiComplete(settings, { system: "", prompt: "", onChunk: () => {} })).rejects.toThrow(message);
});
