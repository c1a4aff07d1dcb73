import { isDesktop } from "../../ui/platform";
import { authHeaders } from "../../sync/auth";
import { getSyncSession } from "../../sync/session";

/**
 * The page's client of the home server's operations assistant. In a browser it talks to the page's own
 * origin with the cookie session and its CSRF token; on the desktop to the server of the current sync
 * sign-in with that sign-in's token, which is therefore never sent anywhere else.
 */

export const orvelBasePath = "/api/v1/orvel";
export const orvelPollMs = 1500;
export const orvelConversationKey = "tolvar.orvel.conversation";
export const orvelInputLimit = 8000;

export const engineLabels: Readonly<Record<string, string>> = {
  "claude-code": "Claude Code",
  "ollama-vm": "Ollama VM",
  "ollama-pc": "Ollama PC",
  "claude-api": "API Claude",
  "openai-api": "API OpenAI",
};

export function engineLabel(engine: string): string {
  return engineLabels[engine] ?? engine;
}

export interface OrvelStatus {
  notes?: boolean;
}
export interface OrvelMessage {
  id: string;
  role: string;
  content: string;
  engine?: string;
  durationMs?: number;
}
export interface OrvelProgress {
  engine: string;
  tools: string[];
}
export interface OrvelConversation {
  messages: OrvelMessage[];
  progress: OrvelProgress | null;
}
export interface OrvelStart {
  conversationId: string;
}
export interface OrvelSaved {
  folder: string;
}

/** `status` is the HTTP status, or 0 when the server could not be reached or there is no sign-in. */
export class OrvelApiError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = "OrvelApiError";
    this.status = status;
  }
}

export const noSessionMessage = "Connectez la synchronisation à votre serveur Tolvar pour parler à Orvel.";
export const unreachableMessage = "Serveur Tolvar injoignable.";

/** In a browser always; on the desktop only while a sync sign-in stands. */
export function canUseOrvel(): boolean {
  return !isDesktop || getSyncSession() !== null;
}

function textField(body: Record<string, unknown>, key: string): string | null {
  const value = body[key];
  return typeof value === "string" && value !== "" ? value : null;
}

export async function orvelRequest<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
  const withBody = body !== undefined;
  let url: string;
  let init: RequestInit;
  if (isDesktop) {
    const session = getSyncSession();
    if (!session) throw new OrvelApiError(noSessionMessage, 0);
    const headers: Record<string, string> = { Authorization: `Bearer ${session.token}` };
    if (withBody) headers["Content-Type"] = "application/json";
    // The bearer token is the credential here; cookies of whatever origin stay out of it, and a redirect
    // fails the call rather than carrying the token to an address the user never signed in to.
    url = session.httpBase + orvelBasePath + path;
    init = { method, headers, credentials: "omit", redirect: "error" };
  } else {
    url = orvelBasePath + path;
    init = { method, headers: authHeaders(withBody), credentials: "same-origin" };
  }
  if (withBody) init.body = JSON.stringify(body);

  let res: Response;
  try {
    res = await fetch(url, init);
  } catch {
    throw new OrvelApiError(unreachableMessage, 0);
  }
  let answer: Record<string, unknown> = {};
  try {
    const parsed: unknown = await res.json();
    if (parsed !== null && typeof parsed === "object") answer = parsed as Record<string, unknown>;
  } catch {
    // an answer that is not JSON counts as an empty object
  }
  if (!res.ok) {
    throw new OrvelApiError(textField(answer, "error") ?? textField(answer, "message") ?? `Erreur ${res.status}`, res.status);
  }
  return answer as T;
}

// Ids come back from the server and from local storage: encoded in every path so that none can reach
// another route of the server with the user's credentials.
const conversationPath = (id: string) => `/chat/conversations/${encodeURIComponent(id)}`;

export const orvelApi = {
  status: () => orvelRequest<OrvelStatus>("GET", "/status"),
  get: (id: string) => orvelRequest<Partial<OrvelConversation>>("GET", conversationPath(id)),
  start: (message: string) => orvelRequest<Partial<OrvelStart>>("POST", "/chat/conversations", { message }),
  post: (id: string, message: string) => orvelRequest<unknown>("POST", `${conversationPath(id)}/messages`, { message }),
  saveToNotes: (id: string) => orvelRequest<Partial<OrvelSaved>>("POST", `${conversationPath(id)}/save-to-notes`),
};
