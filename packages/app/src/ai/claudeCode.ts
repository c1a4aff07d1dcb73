/**
 * The "claude-code" provider: the desktop host runs the Claude Code command-line tool and streams its
 * standard output back on a channel. The host never hears about a cancellation; the tool runs to its end
 * and this side simply stops listening.
 */
import type { Channel } from "../bridge/core";
import { loadCore } from "../bridge/loadCore";

/** One channel message: whole UTF-8 characters of the tool's standard output, in output order. */
export type OutputChunk = string;
export type ChunkChannel = Channel<OutputChunk>;

/** The arguments of the native command `claude_code_prompt`; every key is required. */
export interface ClaudeCodePromptArgs {
  system: string;
  prompt: string;
  /** Empty: the tool's default model. */
  model: string;
  /** Path or name of the program; empty: the host tries its default names. */
  bin: string;
  onChunk: ChunkChannel;
}

/** The settings this provider reads (a subset of the assistant settings record). */
export interface ClaudeCodeSettings {
  model: string;
  claudeBin: string;
}

/** The request this provider answers (the shape of an assistant request). */
export interface ClaudeCodeRequest {
  system: string;
  prompt: string;
  signal?: AbortSignal;
  onChunk: (piece: string) => void;
}

export const cancelledMessage = "Requête annulée.";

// Stored settings are used as stored, so a hand-edited value may not even be a text.
function trimmedText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

/**
 * Resolves with the tool's whole answer. Rejects with the host's error text as it came (a string), or with
 * an Error "Requête annulée." as soon as the request's signal fires; pieces that arrive after that are
 * dropped.
 */
export async function claudeCodeComplete(settings: ClaudeCodeSettings, request: ClaudeCodeRequest): Promise<string> {
  const { signal } = request;
  // A request cancelled before it starts must not start the tool at all.
  if (signal?.aborted) throw new Error(cancelledMessage);
  const { invoke, Channel } = await loadCore();
  if (signal?.aborted) throw new Error(cancelledMessage);

  let answer = "";
  const channel = new Channel<OutputChunk>();
  channel.onmessage = (piece) => {
    if (signal?.aborted) return;
    answer += piece;
    request.onChunk(piece);
  };
  const args: ClaudeCodePromptArgs = {
    system: request.system,
    prompt: request.prompt,
    model: trimmedText(settings.model),
    bin: trimmedText(settings.claudeBin),
    onChunk: channel,
  };
  // The bridge keeps every channel it has seen; a silent handler lets the answer text go once the call is over.
  const release = () => {
    channel.onmessage = () => {};
  };
  // The bridge delivers every message of the channel before the command's answer, so the answer is whole here.
  const call = invoke<null>("claude_code_prompt", { ...args })
    .then(() => answer)
    .finally(release);
  if (!signal) return call;

  let onAbort: () => void = () => {};
  const cancelled = new Promise<never>((_, reject) => {
    onAbort = () => reject(new Error(cancelledMessage));
    signal.addEventListener("abort", onAbort, { once: true });
  });
  try {
    return await Promise.race([call, cancelled]);
  } finally {
    signal.removeEventListener("abort", onAbort);
    release();
  }
}
