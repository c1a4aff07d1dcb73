/**
 * The desktop sign-in at the home server: the user name and password for a token. Every refusal becomes
 * the French text shown in the settings; nothing here retries.
 */

import { syncTiming } from "./timing";

/** `unreachable`: no answer came at all, so nothing was learnt about the account and trying later may work. */
export type SignInOutcome = { ok: true; token: string } | { ok: false; error: string; unreachable?: true };

export const unreachableError =
  "Serveur injoignable — mode hors ligne, nouvel essai automatique. Vérifiez l'adresse et votre connexion.";
export const noAnswerError =
  "Le serveur ne répond pas — mode hors ligne, nouvel essai automatique. Vérifiez l'adresse et votre connexion.";

function refusal(status: number, body: Record<string, unknown>): string {
  const serverText = typeof body.error === "string" && body.error !== "" ? body.error : null;
  if (status === 401) return "Identifiants incorrects.";
  if (status === 403) return serverText ?? "Connexions désactivées sur le serveur.";
  if (status === 429) return "Trop de tentatives, réessayez dans quelques minutes.";
  return serverText ?? `Échec de connexion (${status}).`;
}

export async function signIn(
  httpBase: string,
  username: string,
  password: string,
  signal?: AbortSignal,
): Promise<SignInOutcome> {
  // The caller's cancellation and the time limit end the request alike; a request the limit ended says so.
  const limit = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    limit.abort();
  }, syncTiming().signInLimitMs);
  const cancel = () => limit.abort();
  signal?.addEventListener("abort", cancel);
  try {
    const outcome = await request(httpBase, username, password, limit.signal);
    return timedOut ? { ok: false, error: noAnswerError, unreachable: true } : outcome;
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", cancel);
  }
}

async function request(httpBase: string, username: string, password: string, signal: AbortSignal): Promise<SignInOutcome> {
  let res: Response;
  try {
    res = await fetch(`${httpBase}/auth/login`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ username, password, client: "desktop" }),
      // The password goes to the address the user typed and nowhere else: a redirect is refused, not followed.
      redirect: "error",
      credentials: "omit",
      signal,
    });
  } catch {
    return { ok: false, error: unreachableError, unreachable: true };
  }
  let body: Record<string, unknown> = {};
  try {
    const parsed: unknown = await res.json();
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) body = parsed as Record<string, unknown>;
  } catch {
    // A body that is not JSON counts as an empty object.
  }
  if (res.ok && typeof body.token === "string" && body.token !== "") return { ok: true, token: body.token };
  return { ok: false, error: refusal(res.status, body) };
}
