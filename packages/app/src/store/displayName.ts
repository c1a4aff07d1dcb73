import { useEffect, useState } from "react";
import { isDesktop } from "../ui/platform";
import { loadCore } from "../bridge/loadCore";

/**
 * The name this user is shown under (live-sync presence, the home greeting): the name they typed, else
 * the operating system's user name reported by the desktop host, else a generated name kept per device.
 */

export const displayNameKey = "tolvar.user";
export const osUserNameKey = "tolvar.user.os";
export const fallbackNameKey = "tolvar.user.fallback";

type Listener = (name: string) => void;

// Local storage can be missing or throw (storage disabled); the name must still work for the page's life.
function readKey(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}
function writeKey(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // Not persisted: the in-memory value still serves this page.
  }
}
function removeKey(key: string): void {
  try {
    globalThis.localStorage?.removeItem(key);
  } catch {
    // Nothing stored to remove.
  }
}

let cachedOsUserName = (readKey(osUserNameKey) ?? "").trim();
let unsavedFallback: string | null = null;
export const displayNameListeners = new Set<Listener>();

export function getDisplayNameOverride(): string {
  return (readKey(displayNameKey) ?? "").trim();
}

export function getOsUserName(): string {
  return cachedOsUserName;
}

export function getDisplayName(): string {
  const typed = getDisplayNameOverride();
  if (typed) return typed;
  if (cachedOsUserName) return cachedOsUserName;
  const stored = readKey(fallbackNameKey);
  if (stored) return stored;
  if (unsavedFallback) return unsavedFallback;
  const drawn = `Utilisateur ${Math.floor(Math.random() * 1000)}`;
  writeKey(fallbackNameKey, drawn);
  if (readKey(fallbackNameKey) !== drawn) unsavedFallback = drawn;
  return drawn;
}

export function notifyDisplayName(): void {
  const name = getDisplayName();
  for (const listener of [...displayNameListeners]) listener(name);
}

export function setDisplayNameOverride(text: string): void {
  const name = text.trim();
  if (name) writeKey(displayNameKey, name);
  else removeKey(displayNameKey);
  notifyDisplayName();
}

export function subscribeDisplayName(listener: Listener): () => void {
  displayNameListeners.add(listener);
  return () => {
    displayNameListeners.delete(listener);
  };
}

export function useDisplayName(): string {
  const [name, setName] = useState(getDisplayName);
  useEffect(() => subscribeDisplayName(setName), []);
  return name;
}

/** Asks the desktop host for the operating system's user name; any failure keeps the cached one. */
export async function fetchOsUserName(): Promise<void> {
  if (!isDesktop) return;
  try {
    const { invoke } = await loadCore();
    const answer: unknown = await invoke("get_os_username");
    if (typeof answer !== "string") return;
    const name = answer.trim();
    if (!name || name === cachedOsUserName) return;
    cachedOsUserName = name;
    writeKey(osUserNameKey, name);
    notifyDisplayName();
  } catch {
    // The previous run's name stays in use.
  }
}

/** The user name's start: asks the desktop host for the operating system's user name (first of all calls). */
export function startDisplayName(): Promise<void> {
  cachedOsUserName = (readKey(osUserNameKey) ?? "").trim();
  return fetchOsUserName();
}
