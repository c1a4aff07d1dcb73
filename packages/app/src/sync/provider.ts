import type * as Y from "yjs";
import { WebsocketProvider } from "y-websocket";
import { setSyncAwareness } from "./awareness";
import { publishPresence } from "./presence";
import { setSyncStatus } from "./session";

/**
 * The one replication provider of the page (y-websocket, library defaults: reconnection with back-off,
 * 30 s silence counted as a loss, a broadcast channel between pages of the same origin). Its socket
 * status drives the sync status; every state but "connected" shows as "disconnected", so reconnection
 * attempts read as offline.
 */

export const roomName = "tolvar";

let syncProvider: WebsocketProvider | null = null;

export function getSyncProvider(): WebsocketProvider | null {
  return syncProvider;
}

export interface ProviderOptions {
  /** A WebSocket class for runtimes without one (tests under Node). */
  WebSocketPolyfill?: typeof WebSocket;
  /** Tests that must prove the server carries the updates turn the same-origin channel off. */
  disableBc?: boolean;
}

export function destroyProvider(): void {
  const provider = syncProvider;
  if (!provider) return;
  // Forgotten first, so the "disconnected" it reports while closing no longer reaches the status.
  syncProvider = null;
  setSyncAwareness(null);
  provider.destroy();
  // The provider leaves the awareness it created running (a timer and a document hook).
  provider.awareness.destroy();
}

/** Replaces the provider by one for `doc` at `serverUrl` + "/tolvar" + the URL-encoded `params`; connects at once. */
export function openProvider(
  doc: Y.Doc,
  serverUrl: string,
  params: Record<string, string>,
  options: ProviderOptions = {},
): WebsocketProvider {
  destroyProvider();
  const provider = new WebsocketProvider(serverUrl, roomName, doc, { params, ...options });
  syncProvider = provider;
  provider.on("status", ({ status }) => {
    if (syncProvider !== provider) return;
    setSyncStatus(status === "connected" ? "connected" : "disconnected");
    // The server dropped this page's presence with the lost socket and ignores the same record sent
    // again; republishing gives it a newer clock, so the others see this page at once, not 15 s later.
    if (status === "connected") publishPresence(provider.awareness);
  });
  setSyncAwareness(provider.awareness);
  publishPresence(provider.awareness);
  return provider;
}
