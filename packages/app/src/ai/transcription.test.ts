// @vitest-environment jsdom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { updateAiSettings } from "./aiSettings";
import { recordingExtension, transcribeAudio } from "./transcription";
import { recordingFetch } from "./testStreams";

beforeEach(() =>
  updateAiSettings({ enabled: true, provider: "openai", baseUrl: "https://api.example/v1/", apiKey: " sk-1 ", transcriptionModel: " whisper-large " }),
);
afterEach(() => vi.unstubAllGlobals());

function serve(response: () => Response | Promise<Response>) {
  const fake = recordingFetch(response);
  vi.stubGlobal("fetch", fake.fetch);
  return fake.seen;
}

test.each([
  ["audio/webm;codecs=opus", "webm"],
  ["audio/mp4", "mp4"],
  ["audio/ogg; codecs=opus", "ogg"],
  ["", "webm"],
])("a recording of type %j is sent as .%s", (type, ext) => {
  expect(recordingExtension(type)).toBe(ext);
});

test("sends the form to the configured server with the trimmed key and model, and answers the trimmed text", async () => {
  const seen = serve(() => Response.json({ text: "  Bonjour à tous. \n" }));
  const controller = new AbortController();
  const recording = new Blob(["RIFF"], { type: "audio/mp4" });
  await expect(transcribeAudio(recording, controller.signal)).resolves.toBe("Bonjour à tous.");
  const [call] = seen;
  expect([call!.url, call!.method]).toEqual(["https://api.example/v1/audio/transcriptions", "POST"]);
  expect(call!.headers.get("authorization")).toBe("Bearer sk-1");
  // The form sets its own multipart content type with its boundary.
  expect(call!.headers.get("content-type")).toBeNull();
  expect(call!.signal).toBe(controller.signal);
  const form = call!.body as FormData;
  expect([...form.keys()]).toEqual(["file", "model", "response_format"]);
  expect((form.get("file") as File).name).toBe("dictee.mp4");
  expect([form.get("model"), form.get("response_format")]).toEqual(["whisper-large", "json"]);
});

test("a blank key sends no authorisation and a blank model asks for whisper-1; a missing text is empty", async () => {
  updateAiSettings({ provider: "local", apiKey: "  ", transcriptionModel: " " });
  const seen = serve(() => Response.json({}));
  await expect(transcribeAudio(new Blob(["x"], { type: "audio/webm" }))).resolves.toBe("");
  expect(seen[0]!.headers.get("authorization")).toBeNull();
  expect((seen[0]!.body as FormData).get("model")).toBe("whisper-1");
});

test("the Anthropic provider cannot transcribe, and no call is made", async () => {
  updateAiSettings({ provider: "anthropic" });
  const seen = serve(() => Response.json({ text: "x" }));
  await expect(transcribeAudio(new Blob(["x"]))).rejects.toThrow(
    "La transcription vocale nécessite un fournisseur compatible OpenAI (OpenAI ou serveur local Whisper). Changez de fournisseur dans Réglages → Intelligence artificielle.",
  );
  expect(seen).toHaveLength(0);
});

test.each<[string, () => Response | Promise<Response>, string]>([
  ["a refusal with a message", () => Response.json({ error: { message: "file too short" } }, { status: 400 }), "Transcription refusée (400) — file too short"],
  ["a refusal with an HTML body", () => new Response("<html/>", { status: 500 }), "Transcription refusée (500)"],
  ["a refused connection", () => Promise.reject(new TypeError("Failed to fetch")), "Serveur IA injoignable — vérifiez l’adresse (et CORS pour un serveur local, ex. OLLAMA_ORIGINS=*)."],
  ["an answer that is not JSON", () => new Response("ok"), "Réponse illisible du serveur de transcription."],
])("failure: %s", async (_name, response, message) => {
  serve(response);
  const error = await transcribeAudio(new Blob(["x"])).catch((e: Error) => e);
  expect((error as Error).message).toBe(message);
});
