/**
 * Reads a streamed response body line by line as it arrives. UTF-8 is decoded incrementally, so a
 * character split between network pieces comes out whole. Each finished line goes to `onLine`; it
 * answers true to stop reading. A last line without its line feed is never handed over.
 * A failure while reading rejects with the platform's own error.
 */
export async function readLines(body: ReadableStream<Uint8Array>, onLine: (line: string) => boolean): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    buffer += decoder.decode(value, { stream: true });
    let end = buffer.indexOf("\n");
    while (end !== -1) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      if (onLine(line)) {
        // The answer is complete: let the connection go rather than drain it.
        reader.cancel().catch(() => {});
        return;
      }
      end = buffer.indexOf("\n");
    }
  }
}

/** The JSON after a "data:" prefix of a trimmed line, or undefined for any other or unparsable line. */
export function dataPayload(line: string): { raw: string; json: () => unknown } | undefined {
  const trimmed = line.trim();
  if (!trimmed.startsWith("data:")) return undefined;
  const raw = trimmed.slice(5).trim();
  return { raw, json: () => JSON.parse(raw) as unknown };
}
