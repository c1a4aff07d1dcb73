/**
 * A note's text as the page hands it to the word index: the string itself, or, for a long text, its UTF-8
 * bytes in pieces (each whole characters), moved rather than copied between the threads.
 */
export type HandedText = string | Uint8Array[];

/** The text a handed text stands for; decoded on the word index's thread, not the page's. */
export function handedString(text: HandedText): string {
  if (typeof text === "string") return text;
  const decoder = new TextDecoder();
  return text.map((piece) => decoder.decode(piece)).join("");
}
