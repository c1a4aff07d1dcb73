import type { AiSettings } from "./aiSettings";
import type { AiRequest } from "./aiRequest";
import { aiErrorMessage, cancelledMessage, streamFailure, tooManyRequestsAdvice, unreadableStreamMessage } from "./aiErrors";
import { apiBase, bearer, errorDetail } from "./http";
import { dataPayload, readLines } from "./lineStream";

/** Any OpenAI-compatible chat server (OpenAI itself, or a local one), streamed as server-sent events. */

function firstDelta(event: unknown): unknown {
  const choices = event && typeof event === "object" ? (event as { choices?: unknown }).choices : undefined;
  const first: unknown = Array.isArray(choices) ? choices[0] : undefined;
  const delta = first && typeof first === "object" ? (first as { delta?: unknown }).delta : undefined;
  return delta && typeof delta === "object" ? (delta as { content?: unknown }).content : undefined;
}

export async function openAiComplete(settings: AiSettings, request: AiRequest): Promise<string> {
  let response: Response;
  try {
    response = await fetch(`${apiBase(settings.baseUrl)}/chat/completions`, {
      method: "POST",
      headers: { "Content-Type": "application/json", ...bearer(settings.apiKey) },
      signal: request.signal,
      body: JSON.stringify({
        model: String(settings.model ?? "").trim(),
        stream: true,
        messages: [
          { role: "system", content: request.system },
          { role: "user", content: request.prompt },
        ],
      }),
    });
  } catch (error) {
    throw aiErrorMessage(error, request.signal);
  }
  if (!response.ok) {
    const detail = await errorDetail(response);
    if (request.signal?.aborted) throw new Error(cancelledMessage);
    const advice = response.status === 429 ? ` — ${tooManyRequestsAdvice}` : "";
    throw new Error(`Le serveur IA a répondu ${response.status}${detail ? ` — ${detail}` : ""}${advice}`);
  }
  if (!response.body) throw new Error("Réponse sans contenu du serveur IA.");

  let answer = "";
  let unreadable = false;
  const read = readLines(response.body, (line) => {
    const data = dataPayload(line);
    if (!data) return false;
    if (data.raw === "[DONE]") return true;
    let piece: unknown;
    try {
      piece = firstDelta(data.json());
    } catch {
      // Skipping it would show the rest as a whole answer, with a piece missing in the middle.
      unreadable = true;
      return true;
    }
    if (typeof piece === "string" && piece !== "") {
      answer += piece;
      request.onChunk(piece);
    }
    return false;
  });
  try {
    await read;
  } catch (error) {
    throw streamFailure(error, request.signal);
  }
  if (unreadable) throw new Error(unreadableStreamMessage);
  return answer;
}
