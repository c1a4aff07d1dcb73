import type { AiSettings } from "./aiSettings";
import type { AiRequest } from "./aiRequest";
import { aiErrorMessage, cancelledMessage, streamFailure, unreadableStreamMessage } from "./aiErrors";
import { dataPayload, readLines } from "./lineStream";

/** In a browser the home server answers every chat, reaching the providers (and Claude Code) itself. */

export const gatewayPath = "/api/v1/ai/chat";

function trimmed(value: unknown): string {
  return String(value ?? "").trim();
}

async function failureMessage(response: Response): Promise<string> {
  try {
    const body: unknown = JSON.parse(await response.text());
    const error = body && typeof body === "object" ? (body as { error?: unknown }).error : undefined;
    if (typeof error === "string" && error !== "") return error;
  } catch {
    // An unreadable or non-JSON body carries no message of its own.
  }
  return `La passerelle IA a répondu ${response.status}.`;
}

export async function gatewayComplete(settings: AiSettings, request: AiRequest): Promise<string> {
  const { authHeaders } = await import("../sync/auth");
  let response: Response;
  try {
    response = await fetch(gatewayPath, {
      method: "POST",
      headers: authHeaders(true),
      credentials: "same-origin",
      signal: request.signal,
      body: JSON.stringify({
        provider: settings.provider,
        system: request.system,
        prompt: request.prompt,
        model: trimmed(settings.model),
        baseUrl: trimmed(settings.baseUrl),
        apiKey: trimmed(settings.apiKey),
      }),
    });
  } catch (error) {
    throw aiErrorMessage(error, request.signal);
  }
  if (!response.ok) {
    const message = await failureMessage(response);
    throw new Error(request.signal?.aborted ? cancelledMessage : message);
  }
  if (!response.body) throw new Error("Réponse sans contenu de la passerelle IA.");

  let answer = "";
  const failure = { message: null as string | null };
  const read = readLines(response.body, (line) => {
    const data = dataPayload(line);
    if (!data) return false;
    let event: { delta?: unknown; done?: unknown; error?: unknown };
    try {
      const parsed = data.json();
      if (!parsed || typeof parsed !== "object") return false;
      event = parsed as typeof event;
    } catch {
      // Skipping it would show the rest as a whole answer, with a piece missing in the middle.
      failure.message = unreadableStreamMessage;
      return true;
    }
    if (typeof event.error === "string" && event.error !== "") {
      failure.message = event.error;
      return true;
    }
    if (typeof event.delta === "string" && event.delta !== "") {
      answer += event.delta;
      request.onChunk(event.delta);
    }
    return event.done === true;
  });
  try {
    await read;
  } catch (error) {
    throw streamFailure(error, request.signal);
  }
  if (failure.message !== null) throw new Error(failure.message);
  return answer;
}
