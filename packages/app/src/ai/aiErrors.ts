import { loadedAnthropicSdk } from "./anthropicSdk";

/** Turns whatever a transport threw into the one error shown to the user as it stands. */

export const cancelledMessage = "Requête annulée.";

function isAbort(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

/**
 * Whether the failure is the request being cancelled: an abort error of the platform, or any failure
 * once the request's own signal has fired (the engine's stream errors then carry its English text, or
 * the reason the caller gave).
 */
export function isCancellation(error: unknown, signal?: AbortSignal | null): boolean {
  return isAbort(error) || signal?.aborted === true;
}

/** The human text of an API refusal: the body's `error.message` (Anthropic's shape), else its `message`. */
function apiMessage(error: { message: string; status?: unknown; error?: unknown }): string {
  const body = error.error;
  if (body && typeof body === "object") {
    const inner = (body as { error?: unknown }).error;
    const nested = inner && typeof inner === "object" ? (inner as { message?: unknown }).message : undefined;
    if (typeof nested === "string" && nested !== "") return nested;
    const flat = (body as { message?: unknown }).message;
    if (typeof flat === "string" && flat !== "") return flat;
  }
  // The library puts the status in front of its own text; the status is already shown in parentheses.
  const status = typeof error.status === "number" ? `${error.status} ` : "";
  return status && error.message.startsWith(status) ? error.message.slice(status.length) : error.message;
}

function clientLibraryMessage(error: unknown): string | null {
  const sdk = loadedAnthropicSdk();
  if (!sdk || !(error instanceof sdk.AnthropicError)) return null;
  if (error instanceof sdk.APIUserAbortError) return cancelledMessage;
  if (error instanceof sdk.AuthenticationError) return "Clé API invalide (401).";
  if (error instanceof sdk.RateLimitError) return "Quota atteint (429) — réessayez dans un instant.";
  if (error instanceof sdk.APIConnectionError) return "Serveur IA injoignable — vérifiez l’adresse et votre réseau.";
  const status = (error as { status?: unknown }).status;
  return `Erreur API (${typeof status === "number" ? status : "?"}) : ${apiMessage(error)}`;
}

/** `signal`: the request's own; a failure after it fired is a cancellation, whatever was thrown. */
export function aiErrorMessage(error: unknown, signal?: AbortSignal | null): Error {
  if (isCancellation(error, signal)) return new Error(cancelledMessage);
  const fromLibrary = clientLibraryMessage(error);
  if (fromLibrary) return new Error(fromLibrary);
  // What a failed fetch raises in the web view: a refused connection, a cross-origin refusal.
  if (error instanceof TypeError) {
    return new Error("Serveur IA injoignable — vérifiez l’adresse (et CORS pour un serveur local, ex. OLLAMA_ORIGINS=*).");
  }
  if (error instanceof Error) return error;
  return new Error(String(error));
}

/** A connection lost while the answer streamed: what came is only its beginning. */
export const streamCutMessage =
  "La connexion au serveur IA a été coupée pendant la réponse : le texte reçu est incomplet. Réessayez.";

/** A stream line that should carry JSON and does not: the rest of the answer cannot be trusted. */
export const unreadableStreamMessage =
  "Réponse illisible du serveur IA (une ligne du flux n’est pas du JSON valide) : le texte reçu est incomplet. Réessayez.";

/** Said beside an OpenAI-compatible server's 429, which names the limit but not what to do. */
export const tooManyRequestsAdvice = "quota atteint ou trop de requêtes, réessayez dans un instant.";

/**
 * A failure while an answer's body is read: a cancellation becomes the cancelled message, anything else
 * (a broken connection, whose engine text is English and says nothing of the answer) says the answer
 * is cut.
 */
export function streamFailure(error: unknown, signal?: AbortSignal | null): Error {
  return new Error(isCancellation(error, signal) ? cancelledMessage : streamCutMessage);
}
