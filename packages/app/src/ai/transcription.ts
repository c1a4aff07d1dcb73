import { getAiSettings } from "./aiSettings";
import { aiErrorMessage, cancelledMessage } from "./aiErrors";
import { apiBase, bearer, errorDetail } from "./http";

/**
 * Speech to text for dictation, straight to the configured OpenAI-compatible server (in a browser too:
 * the home server's gateway carries chats only).
 */

export function recordingExtension(mediaType: string): string {
  if (mediaType.includes("mp4")) return "mp4";
  if (mediaType.includes("ogg")) return "ogg";
  return "webm";
}

export async function transcribeAudio(recording: Blob, signal?: AbortSignal): Promise<string> {
  const settings = getAiSettings();
  if (settings.provider === "anthropic") {
    throw new Error(
      "La transcription vocale nécessite un fournisseur compatible OpenAI (OpenAI ou serveur local Whisper). Changez de fournisseur dans Réglages → Intelligence artificielle.",
    );
  }
  const form = new FormData();
  form.append("file", recording, `dictee.${recordingExtension(recording.type)}`);
  form.append("model", String(settings.transcriptionModel ?? "").trim() || "whisper-1");
  form.append("response_format", "json");

  let response: Response;
  try {
    // No content type of our own: the form sets its multipart boundary.
    response = await fetch(`${apiBase(settings.baseUrl)}/audio/transcriptions`, {
      method: "POST",
      headers: bearer(settings.apiKey),
      body: form,
      signal,
    });
  } catch (error) {
    throw aiErrorMessage(error, signal);
  }
  if (!response.ok) {
    const detail = await errorDetail(response);
    if (signal?.aborted) throw new Error(cancelledMessage);
    throw new Error(`Transcription refusée (${response.status})${detail ? ` — ${detail}` : ""}`);
  }
  let answer: unknown;
  try {
    answer = await response.json();
  } catch (error) {
    if (signal?.aborted) throw aiErrorMessage(error, signal);
    throw new Error("Réponse illisible du serveur de transcription.");
  }
  const text = answer && typeof answer === "object" ? (answer as { text?: unknown }).text : undefined;
  return typeof text === "string" ? text.trim() : "";
}
