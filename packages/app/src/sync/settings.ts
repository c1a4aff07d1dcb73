import { storeCredential } from "../bridge/credentials";
import { loadSecret, saveSecret, SecretNoticeStore } from "../bridge/keptSecrets";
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
/**
 * What became of the password in the keyring, for the sync tab to say beside its field: kept for this
 * session only (with the host's reason), an older stored password set aside, or one that could not be read.
 */
export const syncPasswordNotice = new SecretNoticeStore();
/** Bumped by every password handed to the keyring: only the last one's outcome is shown. */
let passwordSaves = 0;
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
    // A password the keyring refused last time is not replaced by the older one it may still hold.
    const { value, staleDropped } = await loadSecret(syncPasswordAccount);
    syncPassword = value ?? "";
    if (staleDropped) syncPasswordNotice.set({ kind: "stale" });
  } catch (error) {
    syncPassword = "";
    passwordLoadError = errorText(error);
    syncPasswordNotice.set({ kind: "unreadable", reason: passwordLoadError });
  }
}

/**
 * Stores the settings, and the password when it changed (an empty one removes the credential). A
 * password the keyring refuses lives in memory for the page's life, and the sync tab says so.
 */
export async function storeSyncSettings(settings: SyncSettings): Promise<void> {
  writeSettings(settings);
  if (settings.password === syncPassword) return;
  syncPassword = settings.password;
  // A password typed now replaces the one the keyring could not give.
  if (settings.password) passwordLoadError = null;
  if (!isDesktop) return;
  const mine = ++passwordSaves;
  const outcome = await saveSecret(syncPasswordAccount, settings.password);
  if (mine !== passwordSaves) return;
  if (outcome.kept) syncPasswordNotice.set(null);
  else syncPasswordNotice.set({ kind: settings.password === "" ? "unremoved" : "session", reason: outcome.reason });
}
