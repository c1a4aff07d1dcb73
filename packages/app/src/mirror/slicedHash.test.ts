import { describe, expect, it } from "vitest";
import { contentHash } from "./naming";
import { contentHashInSlices } from "./slicedHash";

describe("content hash in slices", () => {
  const texts: [string, string, number][] = [
    ["empty", "", 4],
    ["shorter than a slice", "été", 4],
    ["exactly one slice", "abcd", 4],
    ["one unit past a slice", "abcde", 4],
    ["a surrogate pair across two slices", "abc😀def", 4],
    ["many slices", "Une ligne accentuée : été.\n".repeat(50), 7],
  ];

  it.each(texts)("%s: the hash of the whole text, with a pause between every two slices", async (_, text, slice) => {
    let pauses = 0;
    const pause = async () => void pauses++;
    expect(await contentHashInSlices(text, { slice, pause })).toBe(contentHash(text));
    expect(pauses).toBe(Math.max(0, Math.ceil(text.length / slice) - 1));
  });
});
