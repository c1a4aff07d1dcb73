import { loadedAnthropicSdk } from "./anthropicSdk";

/** Turns whatever a transport threw into the one error shown to the user as it stands. */

export const cancelledMessage = "Requête annulée.";

function isAbort(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

function clientLibraryMessage(error: unknown): string | null {
  const sdk = loadedAnthropicSdk();
  if (!sdk || !(error instanceof sdk.AnthropicError)) return null;
  if (error instanceof sdk.APIUserAbortError) return cancelledMessage;
  if (error instanceof sdk.AuthenticationError) return "Clé API invalide (401).";
  if (error instanceof sdk.RateLimitError) return "Quota atteint (429) — réessayez dans un instant.";
  if (error instanceof sdk.APIConnectionError) return "Serveur IA injoignable — vérifiez l’adresse et votre réseau.";
  const status = (error as { status?: unknown }).status;
  return `Erreur API (${typeof status === "number" ? status : "?"}) : ${error.message}`;
}

export function aiErrorMessage(error: unknown): Error {
  if (isAbort(error)) return new Error(cancelledMessage);
  const fromLibrary = clientLibraryMessage(error);
  if (fromLibrary) return new Error(fromLibrary);
  // What a failed fetch raises in the web view: a refused connection, a cross-origin refusal.
  if (error instanceof TypeError) {
    return new Error("Serveur IA injoignable — vérifiez l’adresse (et CORS pour un serveur local, ex. OLLAMA_ORIGINS=*).");
  }
  if (error instanceof Error) return error;
  return new Error(String(error));
}
