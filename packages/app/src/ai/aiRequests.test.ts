import { afterEach, expect, test, vi } from "vitest";
import { defaultAiSettings, type AiSettings } from "./aiSettings";
import { aiErrorMessage } from "./aiErrors";
import { loadAnthropicSdk } from "./anthropicSdk";
import { silentFetch } from "./testStreams";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.doUnmock("../ui/platform");
});

const transports = ["claudeCodeComplete", "anthropicComplete", "openAiComplete", "gatewayComplete"] as const;

/** The request module on the desktop or in a browser, with each transport answering its own name. */
async function routed(desktop: boolean) {
  vi.resetModules();
  vi.doMock("../ui/platform", () => ({ isDesktop: desktop, isWeb: !desktop }));
  const mocks: Record<string, ReturnType<typeof vi.fn>> = {};
  for (const name of transports) mocks[name] = vi.fn(async () => name);
  vi.doMock("./claudeCode", () => ({ claudeCodeComplete: mocks.claudeCodeComplete }));
  vi.doMock("./anthropic", () => ({ anthropicComplete: mocks.anthropicComplete }));
  vi.doMock("./openAi", () => ({ openAiComplete: mocks.openAiComplete }));
  vi.doMock("./gateway", () => ({ gatewayComplete: mocks.gatewayComplete }));
  const mod = await import("./aiRequests");
  for (const name of ["./claudeCode", "./anthropic", "./openAi", "./gateway"]) vi.doUnmock(name);
  return { mod, mocks };
}

test.each<[boolean, string, string]>([
  [true, "claude-code", "claudeCodeComplete"],
  [true, "anthropic", "anthropicComplete"],
  [true, "openai", "openAiComplete"],
  [true, "local", "openAiComplete"],
  [true, "mistral", "openAiComplete"],
  [false, "claude-code", "gatewayComplete"],
  [false, "anthropic", "gatewayComplete"],
  [false, "local", "gatewayComplete"],
])("desktop %s, provider %s goes through %s", async (desktop, provider, transport) => {
  const { mod, mocks } = await routed(desktop);
  const settings: AiSettings = { ...defaultAiSettings, provider };
  const request = { system: "S", prompt: "P", onChunk: () => {} };
  await expect(mod.routeAiRequest(settings, request)).resolves.toBe(transport);
  expect(mocks[transport]).toHaveBeenCalledWith(settings, request);
  expect(transports.filter((name) => mocks[name]!.mock.calls.length > 0)).toEqual([transport]);
});

test("aiComplete answers with the current settings", async () => {
  const { mod, mocks } = await routed(true);
  const { updateAiSettings, getAiSettings } = await import("./aiSettings");
  updateAiSettings({ provider: "local", model: "llama3.2" });
  await mod.aiComplete({ system: "", prompt: "", onChunk: () => {} });
  expect(mocks.openAiComplete!.mock.calls[0]![0]).toBe(getAiSettings());
});

test("the connection test sends its fixed question with the settings under test and trims the answer", async () => {
  const { mod, mocks } = await routed(true);
  mocks.openAiComplete!.mockResolvedValue("  OK \n");
  const settings: AiSettings = { ...defaultAiSettings, provider: "openai", model: "unsaved" };
  await expect(mod.testAiConnection(settings)).resolves.toBe("OK");
  const [used, request] = mocks.openAiComplete!.mock.calls[0]!;
  expect(used).toBe(settings);
  expect(request).toMatchObject({
    system: "Tu es un assistant de test. Réponds uniquement « OK ».",
    prompt: "Réponds uniquement « OK ».",
  });
  expect(request.signal).toBeInstanceOf(AbortSignal);
});

test.each<[string, boolean, string]>([
  ["an OpenAI-compatible server", true, "openai"],
  ["the home server's gateway", false, "anthropic"],
])("a connection test against %s that never answers gives up after 30 s", async (_name, desktop, provider) => {
  vi.resetModules();
  vi.doMock("../ui/platform", () => ({ isDesktop: desktop, isWeb: !desktop }));
  const mod = await import("./aiRequests");
  await import("../sync/auth");
  vi.useFakeTimers();
  vi.stubGlobal("fetch", vi.fn(silentFetch()));
  const outcome = mod.testAiConnection({ ...defaultAiSettings, provider, baseUrl: "http://127.0.0.1:9/v1", model: "m" }).catch((e: Error) => e);
  await vi.advanceTimersByTimeAsync(29_999);
  expect(vi.getTimerCount()).toBe(1);
  await vi.advanceTimersByTimeAsync(1);
  expect(((await outcome) as Error).message).toBe("Requête annulée.");
  expect(vi.getTimerCount()).toBe(0);
});

test("a settled connection test leaves no timer behind", async () => {
  const { mod, mocks } = await routed(true);
  vi.useFakeTimers();
  mocks.openAiComplete!.mockRejectedValue(new Error("Le serveur IA a répondu 404"));
  await expect(mod.testAiConnection({ ...defaultAiSettings, provider: "openai" })).rejects.toThrow("Le serveur IA a répondu 404");
  expect(vi.getTimerCount()).toBe(0);
});

test("error mapping, first match wins", async () => {
  const sdk = await loadAnthropicSdk();
  const headers = new Headers();
  const cases: [unknown, string][] = [
    [new DOMException("The operation was aborted.", "AbortError"), "Requête annulée."],
    [new sdk.APIUserAbortError(), "Requête annulée."],
    [new sdk.AuthenticationError(401, undefined, "bad key", headers), "Clé API invalide (401)."],
    [new sdk.RateLimitError(429, undefined, "slow down", headers), "Quota atteint (429) — réessayez dans un instant."],
    [new sdk.APIConnectionTimeoutError(), "Serveur IA injoignable — vérifiez l’adresse et votre réseau."],
    [new sdk.BadRequestError(400, undefined, "max_tokens: too large", headers), "Erreur API (400) : max_tokens: too large"],
    [new sdk.AnthropicError("stream ended"), "Erreur API (?) : stream ended"],
    [new TypeError("Load failed"), "Serveur IA injoignable — vérifiez l’adresse (et CORS pour un serveur local, ex. OLLAMA_ORIGINS=*)."],
    ["Claude Code s'est arrêté (code 1).", "Claude Code s'est arrêté (code 1)."],
  ];
  expect(cases.map(([thrown]) => aiErrorMessage(thrown).message)).toEqual(cases.map(([, message]) => message));
  const own = new Error("Le modèle a refusé cette demande.");
  expect(aiErrorMessage(own)).toBe(own);
});
