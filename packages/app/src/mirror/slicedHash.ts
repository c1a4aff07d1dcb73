/**
 * The content hash of a long text, a slice at a time with the page's turn between slices: hashing a 50 MB
 * note in one go holds the page's main thread (and every call waiting on it) for 50 ms or more, and a
 * busy machine makes that several frames. A short text is hashed at once.
 */
import { yieldToPage } from "../store/slices";
import { contentHash, contentHashOf, contentHashStart, contentHashStep } from "./naming";

/** About 2 ms of hashing on a quiet machine. */
export const HASH_SLICE_UNITS = 1 << 20;

export async function contentHashInSlices(
  text: string,
  { slice = HASH_SLICE_UNITS, pause = yieldToPage }: { slice?: number; pause?: () => Promise<void> } = {},
): Promise<string> {
  if (text.length <= slice) return contentHash(text);
  let h = contentHashStart;
  for (let at = 0; at < text.length; at += slice) {
    if (at > 0) await pause();
    h = contentHashStep(h, text, at, Math.min(at + slice, text.length));
  }
  return contentHashOf(h, text.length);
}
