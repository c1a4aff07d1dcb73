// @vitest-environment jsdom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import type { AiSettings } from "./aiSettings";

type Module = typeof import("./aiSettings");

const invoke = vi.fn();
const key = "tolvar.ai";

/** A fresh page start over whatever local storage holds, on the desktop or in a browser. */
async function start(desktop: boolean): Promise<Module> {
  vi.resetModules();
  vi.doMock("../ui/platform", () => ({ isDesktop: desktop, isWeb: !desktop }));
  vi.doMock("../bridge/core", () => ({ invoke }));
  const settings = await import("./aiSettings");
  settings.startAiSettings();
  return settings;
}

function stored(): Record<string, unknown> | null {
  const raw = localStorage.getItem(key);
  return raw === null ? null : (JSON.parse(raw) as Record<string, unknown>);
}

const settle = () => new Promise((r) => setTimeout(r, 10));

beforeEach(() => {
  localStorage.clear();
  invoke.mockReset();
  invoke.mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  vi.doUnmock("../ui/platform");
  vi.doUnmock("../bridge/core");
});

const defaults = {
  enabled: false,
  bubble: true,
  provider: "claude-code",
  baseUrl: "",
  apiKey: "",
  model: "",
  transcriptionModel: "whisper-1",
  claudeBin: "",
};

test.each<[string, string | null, Record<string, unknown>]>([
  ["nothing stored", null, defaults],
  ["JSON that does not parse", "{enabled: true", defaults],
  ["JSON that is not an object", "[1,2]", defaults],
  ["only enabled", '{"enabled":true}', { ...defaults, enabled: true }],
  [
    "stored fields win, unknown ones are carried",
    '{"provider":"openai","model":"gpt-x","future":{"a":1}}',
    { ...defaults, provider: "openai", model: "gpt-x", future: { a: 1 } },
  ],
])("reading %s", async (_name, raw, expected) => {
  if (raw !== null) localStorage.setItem(key, raw);
  const m = await start(false);
  expect(m.getAiSettings()).toEqual(expected);
});

test("stored JSON holding only enabled is ready at once with Claude Code; nothing stored is not", async () => {
  expect((await start(false)).isAiReady()).toBe(false);
  localStorage.setItem(key, '{"enabled":true}');
  expect((await start(false)).isAiReady()).toBe(true);
});

const on: AiSettings = { ...defaults, enabled: true };

test.each<[string, Partial<AiSettings>, boolean]>([
  ["switched off", { enabled: false }, false],
  ["claude-code with nothing else", { provider: "claude-code" }, true],
  ["local with model and address, no key", { provider: "local", model: "llama3.2", baseUrl: "http://h:1/v1" }, true],
  ["local without address", { provider: "local", model: "llama3.2", baseUrl: "  " }, false],
  ["openai with model and address, no key", { provider: "openai", model: "m", baseUrl: "https://x/v1" }, false],
  ["openai with a key of spaces", { provider: "openai", model: "m", apiKey: "   " }, false],
  ["openai with model and key", { provider: "openai", model: "m", apiKey: "k" }, true],
  ["anthropic with a key and a model of spaces", { provider: "anthropic", model: "   ", apiKey: "k" }, false],
  ["anthropic with a key and a model", { provider: "anthropic", model: "claude", apiKey: "k" }, true],
  ["an unknown provider needs a key", { provider: "mistral", model: "m", baseUrl: "https://x" }, false],
  ["an unknown provider with a key", { provider: "mistral", model: "m", apiKey: "k" }, true],
])("readiness: %s", async (_name, patch, ready) => {
  const m = await start(false);
  expect(m.isAiReady({ ...on, ...patch })).toBe(ready);
});

test.each<[string, Partial<AiSettings>, boolean]>([
  ["openai, address, whisper-1, no key", { provider: "openai", baseUrl: "https://x/v1" }, true],
  ["local with a transcription model", { provider: "local", baseUrl: "http://h/v1", transcriptionModel: "w" }, true],
  ["switched off", { enabled: false, provider: "openai", baseUrl: "https://x/v1" }, false],
  ["no address", { provider: "openai", baseUrl: " " }, false],
  ["blank transcription model", { provider: "openai", baseUrl: "https://x/v1", transcriptionModel: " " }, false],
  ["anthropic whatever else", { provider: "anthropic", baseUrl: "https://x", apiKey: "k" }, false],
  ["claude-code whatever else", { provider: "claude-code", baseUrl: "https://x", apiKey: "k" }, false],
])("dictation: %s", async (_name, patch, allowed) => {
  const m = await start(false);
  expect(m.canDictate({ ...on, ...patch })).toBe(allowed);
});

test("an update overlays its patch, writes the JSON once without the key, then tells each listener in order", async () => {
  localStorage.setItem(key, '{"provider":"openai","baseUrl":"https://x/v1","extra":7}');
  const m = await start(false);
  const before = m.getAiSettings();
  const heard: string[] = [];
  m.subscribeAiSettings((s) => heard.push(`a:${s.model}`));
  const stop = m.subscribeAiSettings((s) => heard.push(`b:${s.model}`));
  const setItem = vi.spyOn(Storage.prototype, "setItem");

  m.updateAiSettings({ model: "gpt-4o-mini" });
  expect(setItem).toHaveBeenCalledTimes(1);
  expect(heard).toEqual(["a:gpt-4o-mini", "b:gpt-4o-mini"]);
  expect(m.getAiSettings()).not.toBe(before);
  expect(m.getAiSettings()).toEqual({ ...before, model: "gpt-4o-mini" });

  m.updateAiSettings({ apiKey: "sk-secret" });
  expect(m.getAiSettings().apiKey).toBe("sk-secret");
  expect(localStorage.getItem(key)).not.toContain("sk-secret");
  expect(stored()).toEqual({ ...defaults, provider: "openai", baseUrl: "https://x/v1", model: "gpt-4o-mini", extra: 7, apiKey: undefined });
  stop();
  m.updateAiSettings({ model: "other" });
  expect(heard.filter((h) => h.startsWith("b:"))).toHaveLength(2);
  setItem.mockRestore();
  // A browser keeps the key in page memory only: the host is never asked.
  expect(invoke).not.toHaveBeenCalled();
});

test("in a browser a key left in the stored JSON moves to page memory at once", async () => {
  localStorage.setItem(key, '{"enabled":true,"provider":"anthropic","model":"m","apiKey":"sk-old"}');
  const m = await start(false);
  expect(stored()).toEqual({ enabled: true, provider: "anthropic", model: "m" });
  expect(m.getAiSettings().apiKey).toBe("sk-old");
  expect(m.isAiReady()).toBe(true);
  await settle();
  expect(invoke).not.toHaveBeenCalled();
});

test("on the desktop a key left in the stored JSON goes to the credential store and then out of the JSON", async () => {
  localStorage.setItem(key, '{"provider":"openai","apiKey":"sk-old"}');
  const m = await start(true);
  expect(m.getAiSettings().apiKey).toBe("sk-old");
  await vi.waitFor(() => expect(stored()).toEqual({ provider: "openai" }));
  expect(invoke.mock.calls).toEqual([["store_credential", { account: "ai-api-key", value: "sk-old" }]]);
});

test("on the desktop a key the credential store refuses stays in the JSON for the next start", async () => {
  invoke.mockRejectedValue("credential store unavailable");
  localStorage.setItem(key, '{"provider":"openai","apiKey":"sk-old"}');
  const m = await start(true);
  await settle();
  expect(invoke).toHaveBeenCalledTimes(1);
  expect(stored()).toEqual({ provider: "openai", apiKey: "sk-old" });
  expect(m.getAiSettings().apiKey).toBe("sk-old");
});

test.each<[string, () => void, string, number]>([
  ["a stored key joins the record", () => invoke.mockResolvedValue("sk-stored"), "sk-stored", 1],
  ["no entry (null) leaves it empty", () => invoke.mockResolvedValue(null), "", 0],
  ["an empty text leaves it empty", () => invoke.mockResolvedValue(""), "", 0],
  ["a rejected call leaves it empty", () => invoke.mockRejectedValue("no keyring"), "", 0],
])("on the desktop the stored key is requested at start: %s", async (_name, answer, apiKey, told) => {
  answer();
  localStorage.setItem(key, '{"enabled":true,"provider":"anthropic","model":"m"}');
  const m = await start(true);
  const heard: AiSettings[] = [];
  m.subscribeAiSettings((s) => heard.push(s));
  await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith("load_credential", { account: "ai-api-key" }));
  await settle();
  expect(m.getAiSettings().apiKey).toBe(apiKey);
  expect(heard).toHaveLength(told);
  expect(m.isAiReady()).toBe(apiKey !== "");
  expect(localStorage.getItem(key)).not.toContain("sk-stored");
});

test("on the desktop a key typed before the stored one arrives is not overwritten by it", async () => {
  let answer: (v: string) => void = () => {};
  invoke.mockImplementation((cmd: string) =>
    cmd === "load_credential" ? new Promise<string>((r) => (answer = r)) : Promise.resolve(null),
  );
  const m = await start(true);
  await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith("load_credential", { account: "ai-api-key" }));
  m.updateAiSettings({ apiKey: "sk-typed" });
  answer("sk-stored");
  await settle();
  expect(m.getAiSettings().apiKey).toBe("sk-typed");
});

test("on the desktop a changed key is handed to the credential store, an unchanged one is not", async () => {
  const m = await start(true);
  await settle();
  invoke.mockClear();
  m.updateAiSettings({ apiKey: "sk-1" });
  m.updateAiSettings({ apiKey: "sk-1", model: "m" });
  m.updateAiSettings({ model: "n" });
  m.updateAiSettings({ apiKey: "" });
  await settle();
  expect(invoke.mock.calls).toEqual([
    ["store_credential", { account: "ai-api-key", value: "sk-1" }],
    ["store_credential", { account: "ai-api-key", value: "" }],
  ]);
  expect(localStorage.getItem(key)).not.toContain("sk-1");
});

test("a rejected credential write keeps the key in memory", async () => {
  const m = await start(true);
  await settle();
  invoke.mockRejectedValue("refused");
  m.updateAiSettings({ apiKey: "sk-1" });
  await settle();
  expect(m.getAiSettings().apiKey).toBe("sk-1");
});

test("useAiSettings re-renders with each record and stops listening on unmount", async () => {
  const m = await start(false);
  const heard = vi.fn();
  m.subscribeAiSettings(heard);
  function Probe() {
    const s = m.useAiSettings();
    return <span>{`${s.provider} ${s.model}`}</span>;
  }
  const view = render(<Probe />);
  expect(screen.getByText("claude-code")).toBeTruthy();
  act(() => m.updateAiSettings({ provider: "local", model: "llama3.2" }));
  expect(screen.getByText("local llama3.2")).toBeTruthy();
  expect(m.aiSettingsListeners.size).toBe(2);
  view.unmount();
  expect([...m.aiSettingsListeners]).toEqual([heard]);
});

test("the presets come in the dialog's order with their example models", async () => {
  const m = await start(false);
  expect(Object.keys(m.aiProviders)).toEqual(["claude-code", "anthropic", "openai", "local"]);
  expect(Object.values(m.aiProviders).map((p) => p.model)).toEqual(["", "claude-opus-4-8", "gpt-4o-mini", "llama3.2"]);
  expect(m.aiProviders.anthropic.baseUrl).toMatch(/^https:\/\/[^/]+$/);
  expect(m.aiProviders.openai.baseUrl).toMatch(/^https:\/\/[^/]+\/v1$/);
  expect(m.aiProviders.local.baseUrl).toMatch(/^http:\/\/(localhost|127\.0\.0\.1):11434\/v1$/);
});
