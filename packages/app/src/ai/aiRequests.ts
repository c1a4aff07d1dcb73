import { isDesktop } from "../ui/platform";
import { getAiSettings, type AiSettings } from "./aiSettings";
import { anthropicComplete } from "./anthropic";
import { claudeCodeComplete } from "./claudeCode";
import { gatewayComplete } from "./gateway";
import { openAiComplete } from "./openAi";
import type { AiRequest } from "./aiRequest";

/**
 * The assistant's one request interface: callers hand over a request and get the whole answer, with
 * its pieces streamed to `onChunk` on the way, whichever provider answers. Failures reject with a
 * French sentence meant to be shown as it stands.
 */

export type { AiRequest } from "./aiRequest";
export { aiErrorMessage } from "./aiErrors";
export { transcribeAudio } from "./transcription";
export { anthropicComplete, claudeCodeComplete, gatewayComplete, openAiComplete };

/** On the desktop the page calls the providers itself; in a browser every chat goes through the home server. */
export function routeAiRequest(settings: AiSettings, request: AiRequest): Promise<string> {
  if (!isDesktop) return gatewayComplete(settings, request);
  if (settings.provider === "claude-code") return claudeCodeComplete(settings, request);
  if (settings.provider === "anthropic") return anthropicComplete(settings, request);
  return openAiComplete(settings, request);
}

export function aiComplete(request: AiRequest): Promise<string> {
  return routeAiRequest(getAiSettings(), request);
}

export const connectionTestTimeoutMs = 30_000;

/** One short exchange with the settings under test (saved or not), abandoned after 30 s. */
export async function testAiConnection(settings: AiSettings): Promise<string> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), connectionTestTimeoutMs);
  try {
    const answer = await routeAiRequest(settings, {
      system: "Tu es un assistant de test. Réponds uniquement « OK ».",
      prompt: "Réponds uniquement « OK ».",
      signal: controller.signal,
      onChunk: () => {},
    });
    return answer.trim();
  } finally {
    clearTimeout(timer);
  }
}
