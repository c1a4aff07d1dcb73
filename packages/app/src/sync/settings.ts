import { loadCredential, storeCredential } from "../bridge/credentials";
import { isDesktop } from "../ui/platform";

/**
 * The sync settings (local storage, JSON) and the sync password. The password never stays in local
 * storage: on the desktop it lives in the operating system's credential store, in a browser only in page
 * memory; the settings object handed around carries it in memory as `password`.
 */

export const syncSettingsKey = "tolvar.sync";
export const syncPasswordAccount = "sync-password";
/** What a home server's address looks like; the defaults and the settings field show it. */
export const exampleServerUrl = "wss://notes.maison.example";

export interface SyncSettings {
  enabled: boolean;
  url: string;
  username: string;
  password: string;
}

let syncPassword = "";
/** The keyring's refusal when the start-up could not read the password, shown instead of "missing". */
let passwordLoadError: string | null = null;
let markLoaded: () => void = () => {};
let passwordLoaded = false;
const loaded = new Promise<void>((resolve) => (markLoaded = resolve));

export function getSyncPassword(): string {
  return syncPassword;
}

export function getSyncPasswordLoadError(): string | null {
  return passwordLoadError;
}

/** Whether the start-up's read of the stored password has answered (or failed). */
export function isSyncPasswordLoaded(): boolean {
  return passwordLoaded;
}

/** Sync is switched on and the start-up is still reading its password: it is about to connect. */
export function syncAwaitsPassword(): boolean {
  return !passwordLoaded && loadSyncSettings().enabled;
}

export function whenSyncPasswordLoaded(): Promise<void> {
  return loaded;
}

/**
 * The password "Appliquer" stores: the one typed, or, when the field was not touched, the stored one.
 * A settings copy taken before the stored password had loaded holds "" and must not clear it.
 */
export function passwordToApply(typed: string, edited: boolean, stored: string): string {
  return edited ? typed : stored;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function readText(): string | null {
  try {
    return globalThis.localStorage?.getItem(syncSettingsKey) ?? null;
  } catch {
    return null;
  }
}

function writeText(text: string): void {
  try {
    globalThis.localStorage?.setItem(syncSettingsKey, text);
  } catch {
    // Storage unavailable: the settings still apply to this page.
  }
}

/** The stored JSON object, or null when nothing is stored or it is not a JSON object. */
function readStored(): Record<string, unknown> | null {
  const text = readText();
  if (!text) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function loadSyncSettings(): SyncSettings {
  const stored = readStored();
  if (!stored) return { enabled: false, url: exampleServerUrl, username: "", password: syncPassword };
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  return { enabled: stored.enabled === true, url: text(stored.url), username: text(stored.username), password: syncPassword };
}

/** Writes the settings without the password, keeping any other key stored before. */
function writeSettings(settings: SyncSettings): void {
  const { password: _password, ...kept } = readStored() ?? {};
  writeText(JSON.stringify({ ...kept, enabled: settings.enabled, url: settings.url, username: settings.username }));
}

/**
 * Start-up: a password still found in the stored JSON (an older version kept it there) is taken out of
 * it; otherwise the desktop's credential store is asked. A failing store never blocks: the password then
 * stays empty.
 */
export async function loadSyncPassword(): Promise<void> {
  try {
    await readSyncPassword();
  } finally {
    passwordLoaded = true;
    markLoaded();
  }
}

async function readSyncPassword(): Promise<void> {
  const stored = readStored();
  const legacy = stored?.password;
  if (stored && typeof legacy === "string" && legacy !== "") {
    syncPassword = legacy;
    if (isDesktop) {
      try {
        await storeCredential(syncPasswordAccount, legacy);
      } catch {
        // Left in the stored JSON so that it is not lost; the next start tries again.
        return;
      }
    }
    const { password: _password, ...rest } = stored;
    writeText(JSON.stringify(rest));
    return;
  }
  if (!isDesktop) return;
  try {
    syncPassword = (await loadCredential(syncPasswordAccount)) ?? "";
  } catch (error) {
    syncPassword = "";
    passwordLoadError = errorText(error);
  }
}

/**
 * Stores the settings, and the password when it changed (an empty one removes the credential). A
 * credential store failure is not reported: the password then lives in memory for the page's life.
 */
export async function storeSyncSettings(settings: SyncSettings): Promise<void> {
  writeSettings(settings);
  if (settings.password === syncPassword) return;
  syncPassword = settings.password;
  // A password typed now replaces the one the keyring could not give.
  if (settings.password) passwordLoadError = null;
  if (!isDesktop) return;
  try {
    await storeCredential(syncPasswordAccount, settings.password);
  } catch {
    // In memory only; the next start finds the previous stored value.
  }
}
