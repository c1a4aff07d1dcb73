import { useEffect, useState } from "react";
import { storeCredential } from "../bridge/credentials";
import { loadSecret, saveSecret, SecretNoticeStore } from "../bridge/keptSecrets";
import { isDesktop } from "../ui/platform";

/**
 * The assistant's settings: whether it is on, which provider answers and how to reach it. The API key
 * rides in the in-memory record only: on the desktop it lives in the operating system's credential
 * store, in a browser in page memory for the page's life, and never in the stored JSON.
 */

export type AiProviderId = "claude-code" | "anthropic" | "openai" | "local";

export interface AiSettings {
  enabled: boolean;
  bubble: boolean;
  /** One of the `AiProviderId`s; another stored value is kept as it is. */
  provider: string;
  baseUrl: string;
  apiKey: string;
  model: string;
  transcriptionModel: string;
  claudeBin: string;
}

export interface AiProviderPreset {
  baseUrl: string;
  model: string;
}

/** The assistant is part of this build; when false its entry points and the settings tab body go away. */
export const aiEnabled: boolean = true;

export const aiSettingsKey = "tolvar.ai";
export const aiKeyAccount = "ai-api-key";

export const defaultAiSettings: Readonly<AiSettings> = Object.freeze({
  enabled: false,
  bubble: true,
  provider: "claude-code",
  baseUrl: "",
  apiKey: "",
  model: "",
  transcriptionModel: "whisper-1",
  claudeBin: "",
});

/** The Anthropic client library's own base address: with it, no custom address is passed. */
export const anthropicDefaultBaseUrl = "https://api.anthropic.com";

/** In this order, which is also the order of the settings dialog's provider buttons. */
export const aiProviders: Readonly<Record<AiProviderId, Readonly<AiProviderPreset>>> = Object.freeze({
  "claude-code": Object.freeze({ baseUrl: "", model: "" }),
  anthropic: Object.freeze({ baseUrl: anthropicDefaultBaseUrl, model: "claude-opus-4-8" }),
  openai: Object.freeze({ baseUrl: "https://api.openai.com/v1", model: "gpt-4o-mini" }),
  local: Object.freeze({ baseUrl: "http://localhost:11434/v1", model: "llama3.2" }),
});

type Listener = (settings: AiSettings) => void;

export const aiSettingsListeners = new Set<Listener>();
/** Bumped by every update that sets the key, so a late answer from the credential store cannot undo it. */
let keyEdits = 0;
/** Bumped by every key handed to the keyring: only the last one's outcome is shown. */
let keySaves = 0;

/**
 * What became of the key in the keyring, for the settings to say beside its field: kept for this session
 * only (with the host's reason), an older stored key set aside, or a stored key that could not be read.
 */
export const aiKeyNotice = new SecretNoticeStore();

function readStored(): Record<string, unknown> | null {
  try {
    const raw = globalThis.localStorage?.getItem(aiSettingsKey);
    if (!raw) return null;
    const parsed: unknown = JSON.parse(raw);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** Everything but the key; fields this version does not know are written back as they came. */
function writeStored(record: object): void {
  const { apiKey: _key, ...rest } = record as Record<string, unknown>;
  try {
    globalThis.localStorage?.setItem(aiSettingsKey, JSON.stringify(rest));
  } catch {
    // Storage refused: the settings still serve this page from memory.
  }
}

const storeKey = (value: string) => storeCredential(aiKeyAccount, value);

function notify(): void {
  for (const listener of [...aiSettingsListeners]) listener(current);
}

let current: AiSettings = { ...defaultAiSettings, ...(readStored() ?? {}) } as AiSettings;

/**
 * The assistant settings' start: read them, move a key left in them into the credential store, and ask
 * that store for the key kept there. Called once, by the page's start-up.
 */
export function startAiSettings(): void {
  current = startUp();
  notify();
}

function startUp(): AiSettings {
  const stored = readStored();
  const record = { ...defaultAiSettings, ...(stored ?? {}) } as AiSettings;
  const leftKey = stored?.apiKey;
  if (typeof leftKey === "string" && leftKey !== "") {
    if (isDesktop) {
      // The JSON gives the key up only once the credential store holds it: a store that cannot be
      // reached now must not cost the user their key at the next start.
      storeKey(leftKey).then(
        () => {
          const again = readStored();
          if (again && "apiKey" in again) writeStored(again);
        },
        () => {},
      );
    } else {
      writeStored(stored!);
    }
    return record;
  }
  if (isDesktop) void requestStoredKey();
  return record;
}

async function requestStoredKey(): Promise<void> {
  const editsBefore = keyEdits;
  try {
    const { value, staleDropped } = await loadSecret(aiKeyAccount);
    if (keyEdits !== editsBefore) return;
    if (staleDropped) aiKeyNotice.set({ kind: "stale" });
    if (!value) return;
    current = { ...current, apiKey: value };
    notify();
  } catch (error) {
    // No stored key reachable: the key stays as the user last set it in this page, and the field says why.
    if (keyEdits === editsBefore) aiKeyNotice.set({ kind: "unreadable", reason: error instanceof Error ? error.message : String(error) });
  }
}

/** Hands the key to the keyring; a refusal leaves it in this page's memory, and the settings say so. */
function saveKey(value: string): void {
  const mine = ++keySaves;
  void saveSecret(aiKeyAccount, value).then((outcome) => {
    if (mine !== keySaves) return;
    if (outcome.kept) aiKeyNotice.set(null);
    else aiKeyNotice.set({ kind: value === "" ? "unremoved" : "session", reason: outcome.reason });
  });
}

export function getAiSettings(): AiSettings {
  return current;
}

export function updateAiSettings(patch: Partial<AiSettings>): void {
  const previousKey = current.apiKey;
  current = { ...current, ...patch };
  writeStored(current);
  if ("apiKey" in patch) {
    keyEdits++;
    if (isDesktop && patch.apiKey !== previousKey) saveKey(String(patch.apiKey ?? ""));
  }
  notify();
}

/** The same store under the name other modules know it by. */
export const setAiSettings = updateAiSettings;

export function subscribeAiSettings(listener: Listener): () => void {
  aiSettingsListeners.add(listener);
  return () => {
    aiSettingsListeners.delete(listener);
  };
}

export function useAiSettings(): AiSettings {
  const [settings, setSettings] = useState(current);
  useEffect(() => {
    setSettings(current); // an update between the first render and the effect
    return subscribeAiSettings(setSettings);
  }, []);
  return settings;
}

function blank(value: unknown): boolean {
  return String(value ?? "").trim() === "";
}

/** Whether the assistant may send anything with these settings. */
export function isAiReady(settings: AiSettings = current): boolean {
  if (!settings.enabled) return false;
  if (settings.provider === "claude-code") return true;
  if (blank(settings.model)) return false;
  if (settings.provider === "local") return !blank(settings.baseUrl);
  return !blank(settings.apiKey);
}

/** Dictation needs an OpenAI-compatible transcription server; a local one may need no key. */
export function canDictate(settings: AiSettings = current): boolean {
  if (settings.provider === "anthropic" || settings.provider === "claude-code") return false;
  return Boolean(settings.enabled) && !blank(settings.baseUrl) && !blank(settings.transcriptionModel);
}
