/** Test helpers: response bodies that arrive in the given network pieces, and a recording fetch. */

const encoder = new TextEncoder();

export function bodyOf(pieces: readonly (string | Uint8Array)[]): ReadableStream<Uint8Array> {
  const queue = pieces.map((p) => (typeof p === "string" ? encoder.encode(p) : p));
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      const next = queue.shift();
      if (next) controller.enqueue(next);
      else controller.close();
    },
  });
}

/** The bytes of a text cut inside the first `char` (a multi-byte one), so it straddles two pieces. */
export function splitWithin(text: string, char: string): [Uint8Array, Uint8Array] {
  const at = encoder.encode(text.slice(0, text.indexOf(char))).length + 1;
  const bytes = encoder.encode(text);
  return [bytes.slice(0, at), bytes.slice(at)];
}

export interface SeenRequest {
  url: string;
  method: string;
  headers: Headers;
  credentials: RequestCredentials | undefined;
  signal: AbortSignal | null | undefined;
  body: BodyInit | null | undefined;
}

/** A fetch that records each call and answers with `answer`'s response (or its rejection). */
export function recordingFetch(answer: (seen: SeenRequest) => Response | Promise<Response>) {
  const seen: SeenRequest[] = [];
  const fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const request = {
      url: input instanceof Request ? input.url : String(input),
      method: init.method ?? "GET",
      headers: new Headers(init.headers),
      credentials: init.credentials,
      signal: init.signal,
      body: init.body,
    };
    seen.push(request);
    return answer(request);
  };
  return { fetch, seen };
}

/** A fetch that never answers until its signal fires, as a silent server does. */
export function silentFetch() {
  return (_input: RequestInfo | URL, init: RequestInit = {}) =>
    new Promise<Response>((_resolve, reject) => {
      init.signal?.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError")));
    });
}
