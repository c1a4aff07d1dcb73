import { useSyncExternalStore } from "react";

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
/** Whether something tries again by itself after the error (a server away) or nothing will (a refusal). */
let errorRetries = false;
/** Counts notifications, so that a repeated status still re-renders its readers. */
let notifications = 0;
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

/**
 * Disconnected and nothing will try again until the settings are applied (a refused sign-in, a socket
 * the server keeps refusing, a missing password): local changes stay local until then.
 */
export function isSyncHalted(): boolean {
  return syncStatus === "disconnected" && syncError !== null && !errorRetries;
}

/** Calls the listener with each new status; answers the function that removes it. */
export function subscribeSyncStatus(listener: StatusListener): () => void {
  statusListeners.add(listener);
  return () => {
    statusListeners.delete(listener);
  };
}

function subscribeNotifications(listener: () => void): () => void {
  return subscribeSyncStatus(() => listener());
}

/** The current status, re-rendering the component on each notification (the error may change alone). */
export function useSyncStatus(): SyncStatus {
  useSyncExternalStore(subscribeNotifications, () => notifications);
  return syncStatus;
}

/** Listeners hear every status set, a repeated one included: the error text may have changed with it. */
export function setSyncStatus(status: SyncStatus): void {
  syncStatus = status;
  notifications++;
  for (const listener of [...statusListeners]) listener(status);
}

/** `retries`: a new attempt follows by itself, so the offline promise stays true. */
export function setSyncError(error: string | null, { retries = false }: { retries?: boolean } = {}): void {
  syncError = error;
  errorRetries = error !== null && retries;
}

export function setSyncSession(next: SyncSession | null): void {
  session = next;
}
