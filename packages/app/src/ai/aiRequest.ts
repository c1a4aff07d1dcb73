/** One request to the assistant, whichever provider answers it (the providers import it from here, below the router). */
export interface AiRequest {
  system: string;
  prompt: string;
  /** Abandons the request; it then rejects. */
  signal?: AbortSignal;
  /** Each piece of the answer, in order, before the promise settles. */
  onChunk: (text: string) => void;
}
