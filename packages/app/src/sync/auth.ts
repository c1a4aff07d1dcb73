import { isWeb } from "../ui/platform";

/** The browser session's sign-in calls to the serving home server (same origin, cookie session + CSRF). */

export interface MeResponse {
  authenticated: boolean;
  loginEnabled: boolean;
  csrf?: string;
}

export type LoginResult = { ok: true; user: unknown } | { ok: false; error: string };

let csrfToken: string | null = null;

export { isWeb };

export function authHeaders(json = true): Record<string, string> {
  const headers: Record<string, string> = {};
  if (json) headers["Content-Type"] = "application/json";
  if (csrfToken) headers["X-CSRF-Token"] = csrfToken;
  return headers;
}

function takeCsrf(body: unknown): void {
  if (body && typeof body === "object" && typeof (body as { csrf?: unknown }).csrf === "string") {
    csrfToken = (body as { csrf: string }).csrf;
  }
}

/** Rejects on a network failure or a body that is not JSON, whatever the status. */
export async function fetchMe(): Promise<MeResponse> {
  const res = await fetch("/auth/me", { credentials: "same-origin" });
  const body = (await res.json()) as MeResponse;
  takeCsrf(body);
  return body;
}

export async function login(username: string, password: string): Promise<LoginResult> {
  const res = await fetch("/auth/login", {
    method: "POST",
    credentials: "same-origin",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ username, password }),
  });
  let body: Record<string, unknown> = {};
  try {
    const parsed: unknown = await res.json();
    if (parsed && typeof parsed === "object") body = parsed as Record<string, unknown>;
  } catch {
    // a body that is not JSON counts as an empty object
  }
  if (res.ok) {
    takeCsrf(body);
    return { ok: true, user: body.user };
  }
  const error = typeof body.error === "string" ? body.error : `Échec (${res.status})`;
  return { ok: false, error };
}

export async function logout(): Promise<void> {
  try {
    await fetch("/auth/logout", { method: "POST", credentials: "same-origin", headers: authHeaders(false) });
  } finally {
    csrfToken = null;
  }
}

/** The whole browser-session interface in one object, for callers that load this module on demand. */
export const authModule = { authHeaders, fetchMe, isWeb, login, logout };
