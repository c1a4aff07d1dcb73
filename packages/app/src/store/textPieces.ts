/**
 * Where a long text is cut to go into the workspace a piece at a time. A piece never ends between the two
 * halves of a surrogate pair: each piece is encoded on its own (UTF-8 in the document's update), and a lone
 * half would come out as a replacement character.
 */

/** About what a piece's update costs the page to encode and store in a few milliseconds. */
export const textPieceChars = 1 << 20;

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

/** The pieces' start offsets, in order, the first 0; every piece but the last is `size` or `size + 1` long. */
export function textPieceStarts(text: string, size = textPieceChars): number[] {
  const starts: number[] = [];
  const step = Math.max(2, Math.floor(size));
  for (let at = 0; at < text.length; ) {
    starts.push(at);
    let end = at + step;
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) end++;
    at = end;
  }
  return starts;
}
