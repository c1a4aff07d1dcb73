import { useEffect, useState } from "react";

/**
 * What the sync connection looks like from the rest of the page: its status (with listeners), the last
 * sign-in error, and the desktop session (server base address + token) that other server calls reuse.
 * This module only holds the state; the connection code in this folder sets it. Importing it starts
 * nothing, so any view can read it without pulling the provider in.
 */

/** "off": sync disabled or not configured; "disconnected" also covers the provider's own reconnection attempts. */
export type SyncStatus = "off" | "connecting" | "connected" | "disconnected";

/** The desktop sign-in's outcome: call the server's API at `httpBase` with `token` as a bearer token. */
export interface SyncSession {
  httpBase: string;
  token: string;
}

type StatusListener = (status: SyncStatus) => void;

let syncStatus: SyncStatus = "off";
let syncError: string | null = null;
let session: SyncSession | null = null;
const statusListeners = new Set<StatusListener>();

/** The session of the last successful desktop sign-in, until the next connect; never in a browser. */
export function getSyncSession(): SyncSession | null {
  return session;
}

/** The last sign-in error text (French), or null. */
export function getSyncError(): string | null {
  return syncError;
}

export function getSyncStatus(): SyncStatus {
  return syncStatus;
}

/** Calls the listener with each new status; answers the function that removes it. */
export function subscribeSyncStatus(listener: StatusListener): () => void {
  statusListeners.add(listener);
  return () => {
    statusListeners.delete(listener);
  };
}

/** The current status, re-rendering the component on each change. */
export function useSyncStatus(): SyncStatus {
  const [status, setStatus] = useState(getSyncStatus);
  useEffect(() => {
    // A change between the first render and this subscription would otherwise be missed.
    setStatus(getSyncStatus());
    return subscribeSyncStatus(setStatus);
  }, []);
  return status;
}

/** Listeners hear every status set, a repeated one included: the error text may have changed with it. */
export function setSyncStatus(status: SyncStatus): void {
  syncStatus = status;
  for (const listener of [...statusListeners]) listener(status);
}

export function setSyncError(error: string | null): void {
  syncError = error;
}

export function setSyncSession(next: SyncSession | null): void {
  session = next;
}
