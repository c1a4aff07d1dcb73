import { anthropicDefaultBaseUrl, type AiSettings } from "./aiSettings";
import type { AiRequest } from "./aiRequest";
import { aiErrorMessage } from "./aiErrors";
import { loadAnthropicSdk } from "./anthropicSdk";

/** The Anthropic Messages API through its client library, streamed. */

export const anthropicFallbackModel = "claude-opus-4-8";

export async function anthropicComplete(settings: AiSettings, request: AiRequest): Promise<string> {
  try {
    const { default: Anthropic } = await loadAnthropicSdk();
    const baseUrl = String(settings.baseUrl ?? "").trim();
    const client = new Anthropic({
      apiKey: settings.apiKey,
      // The page is the desktop host's own web view, not a site a stranger's key could be served to.
      dangerouslyAllowBrowser: true,
      baseURL: baseUrl && baseUrl !== anthropicDefaultBaseUrl ? baseUrl : undefined,
      // A refusal is shown to the user as it comes; nothing is retried behind their back.
      maxRetries: 0,
    });
    const stream = client.messages.stream(
      {
        model: String(settings.model ?? "").trim() || anthropicFallbackModel,
        max_tokens: 32000,
        system: request.system,
        messages: [{ role: "user", content: request.prompt }],
      },
      { signal: request.signal },
    );
    // Pieces already on their way when the request is cancelled belong to no one any more.
    stream.on("text", (delta) => {
      if (!request.signal?.aborted) request.onChunk(delta);
    });
    const message = await stream.finalMessage();
    if (message.stop_reason === "refusal") throw new Error("Le modèle a refusé cette demande.");
    return message.content.map((block) => (block.type === "text" ? block.text : "")).join("");
  } catch (error) {
    throw aiErrorMessage(error, request.signal);
  }
}
