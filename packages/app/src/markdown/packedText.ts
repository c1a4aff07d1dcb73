// A note's text kept only to be read again later (the word index needs the words a note was indexed with to
// take them out): as UTF-8 bytes it costs one byte a character for most prose, where the engine keeps any
// string holding one character past Latin-1 (a CJK word, an emoji) at two bytes each.

import { releaseBuffer } from "./releasedBuffers";

/** A text as kept: UTF-8 bytes, or the string itself when UTF-8 cannot hold it exactly. */
export type PackedText = string | Uint8Array;

const encoder = new TextEncoder();
const decoder = new TextDecoder();
/** A lone surrogate: UTF-8 would turn it into U+FFFD, and the text read back would not be the one given. */
const loneSurrogate = /\p{Cs}/u;

export function packText(text: string): PackedText {
  if (text.length < 16 || loneSurrogate.test(text)) return text;
  return encoder.encode(text);
}

export function unpackText(packed: PackedText): string {
  return typeof packed === "string" ? packed : decoder.decode(packed);
}

/** A packed text no longer kept: its bytes go back at once (it must not be read again). */
export function discardPacked(packed: PackedText | undefined): void {
  if (packed instanceof Uint8Array) releaseBuffer(packed.buffer);
}
