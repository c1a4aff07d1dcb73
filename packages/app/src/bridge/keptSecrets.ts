import { loadCredential, storeCredential } from "./credentials";

/**
 * Secrets kept in the system's keyring, as the settings use them: a value the keyring refuses stays in
 * page memory for this session and the caller is told why; and an older value the keyring still holds is
 * never brought back in its place at a later start. For that, the accounts whose last typed value could
 * not be stored are listed in local storage (their names only, never a value); what the keyring gives for
 * such an account is older than what the user typed last, so it is not used, and is removed.
 */

export const unsavedSecretsKey = "tolvar.secrets.unsaved";

export type SecretSave = { kept: true } | { kept: false; reason: string };

export interface SecretLoad {
  /** The value to use, or null. */
  value: string | null;
  /** The keyring held an older value than the last one typed: it was set aside. */
  staleDropped: boolean;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function readUnsaved(): string[] {
  try {
    const parsed: unknown = JSON.parse(globalThis.localStorage?.getItem(unsavedSecretsKey) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((a): a is string => typeof a === "string") : [];
  } catch {
    return [];
  }
}

function markUnsaved(account: string, unsaved: boolean): void {
  const listed = readUnsaved().filter((a) => a !== account);
  if (unsaved) listed.push(account);
  try {
    if (listed.length === 0) globalThis.localStorage?.removeItem(unsavedSecretsKey);
    else globalThis.localStorage?.setItem(unsavedSecretsKey, JSON.stringify(listed));
  } catch {
    // Storage refused: the stale value may come back, as before this list existed.
  }
}

export function isMarkedUnsaved(account: string): boolean {
  return readUnsaved().includes(account);
}

/**
 * What a start does with the keyring's answer: an account whose last typed value was refused holds only
 * an older one (or none), which is not used and is to be removed.
 */
export function decideLoaded(value: string | null, lastRefused: boolean): { use: string | null; removeStale: boolean } {
  if (!lastRefused) return { use: value, removeStale: false };
  return { use: null, removeStale: value !== null && value !== "" };
}

/** Stores the value (an empty one removes the entry); answers whether the keyring kept it, and why not. */
export async function saveSecret(account: string, value: string): Promise<SecretSave> {
  try {
    await storeCredential(account, value);
    markUnsaved(account, false);
    return { kept: true };
  } catch (error) {
    markUnsaved(account, true);
    // What the keyring held before must not stand in for this value later: removed where it can be.
    if (value !== "") storeCredential(account, "").catch(() => {});
    return { kept: false, reason: errorText(error) };
  }
}

/** The stored value, unless it is older than a value the keyring refused since. Rejects as the keyring does. */
export async function loadSecret(account: string): Promise<SecretLoad> {
  const value = await loadCredential(account);
  const { use, removeStale } = decideLoaded(value, isMarkedUnsaved(account));
  if (!removeStale) {
    if (value === null) markUnsaved(account, false); // nothing older left to fear
    return { value: use, staleDropped: false };
  }
  try {
    await storeCredential(account, "");
    markUnsaved(account, false);
  } catch {
    // Still listed: the next start sets it aside again.
  }
  return { value: null, staleDropped: true };
}

/** What the settings say beside a secret's field: kept for this session only, an older one set aside, unreadable. */
export type SecretNotice =
  | { kind: "session"; reason: string }
  /** An emptied field whose older value the keyring would not remove (it is not used again). */
  | { kind: "unremoved"; reason: string }
  | { kind: "stale" }
  | { kind: "unreadable"; reason: string }
  | null;

/** A secret's notice with its listeners, for one field of the settings. */
export class SecretNoticeStore {
  private notice: SecretNotice = null;
  private readonly listeners = new Set<(notice: SecretNotice) => void>();

  get(): SecretNotice {
    return this.notice;
  }

  set(notice: SecretNotice): void {
    this.notice = notice;
    for (const listener of [...this.listeners]) listener(notice);
  }

  subscribe(listener: (notice: SecretNotice) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }
}
