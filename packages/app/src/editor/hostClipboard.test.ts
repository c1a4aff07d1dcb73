// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { dataUrlFile, mayHoldHostImage } from "./hostClipboard";

describe("the host's clipboard image", () => {
  test("a data URL becomes a file of its type holding exactly its bytes", async () => {
    const bytes = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff];
    const url = `data:image/png;base64,${btoa(String.fromCharCode(...bytes))}`;
    const file = dataUrlFile(url, "image.png");
    expect(file.name).toBe("image.png");
    expect(file.type).toBe("image/png");
    expect([...new Uint8Array(await file.arrayBuffer())]).toEqual(bytes);
  });

  test.each([
    ["no clipboard data at all", null, true],
    ["a paste without text", { getData: () => "" }, true],
    ["a paste with text", { getData: (t: string) => (t === "text/plain" ? "bonjour" : "") }, false],
  ])("%s may hold an image: %s", (_what, data, expected) => {
    expect(mayHoldHostImage(data as unknown as DataTransfer | null)).toBe(expected);
  });
});
