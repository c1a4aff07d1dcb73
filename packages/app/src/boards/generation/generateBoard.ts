import { aiComplete } from "../../ai/aiRequests";
import type { BoardSpec } from "../records";
import { extractJson, normalizeBoardSpec } from "./boardSpec";
import { boardGenerationPrompt } from "./prompt";

export interface GenerateBoardOptions {
  signal?: AbortSignal;
  onChunk?: (chunk: string) => void;
}

/** Asks the assistant for a board described by the text; fails with the reader's or the provider's message. */
export async function generateBoardFromText(text: string, options: GenerateBoardOptions = {}): Promise<BoardSpec> {
  const answer = await aiComplete({
    system: boardGenerationPrompt(),
    prompt: `Texte :\n\n${text.trim()}`,
    signal: options.signal,
    onChunk: options.onChunk ?? (() => {}),
  });
  return normalizeBoardSpec(extractJson(answer));
}
