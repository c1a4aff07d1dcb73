import { afterEach, describe, expect, test, vi } from "vitest";
import * as Y from "yjs";
import {
  attachmentsMap,
  attachmentNameFromRef,
  getAttachment,
  listAttachments,
  resolveImageSrc,
  storeImageDataUrl,
  workspaceDoc,
} from "./index";

const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

afterEach(() => vi.restoreAllMocks());

const nameOf = (ref: string) => ref.slice("assets/".length);

describe("storing data URLs", () => {
  test.each([
    ["image/png", "png"],
    ["image/jpeg", "jpg"],
    ["image/gif", "gif"],
    ["image/webp", "webp"],
    ["image/svg+xml", "svg"],
    ["image/avif", "avif"],
    ["image/bmp", "png"],
  ])("%s is stored under a 12-character name with .%s, its type kept", (mime, ext) => {
    const before = Date.now();
    const ref = storeImageDataUrl(`data:${mime};base64,${PNG}`);
    expect(ref).toMatch(new RegExp(`^assets/[0-9a-f]{8}-[0-9a-f]{3}\\.${ext.replace("+", "\\+")}$`));
    const att = getAttachment(nameOf(ref))!;
    expect(att).toMatchObject({ mime, data: PNG });
    expect(att.createdAt).toBeGreaterThanOrEqual(before);
    expect(resolveImageSrc(ref)).toBe(`data:${mime};base64,${PNG}`);
  });

  test("storing is one document update", () => {
    let updates = 0;
    const count = () => updates++;
    workspaceDoc.on("update", count);
    storeImageDataUrl(`data:image/png;base64,${PNG}`);
    workspaceDoc.off("update", count);
    expect(updates).toBe(1);
  });

  test("a percent-encoded SVG is stored as base64 of its UTF-8 bytes; raw escapes are bytes", () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg"><text>é</text></svg>';
    const ref = storeImageDataUrl("data:image/svg+xml," + encodeURIComponent(svg).replace(/%3C/g, "<"));
    const att = getAttachment(nameOf(ref))!;
    expect(new TextDecoder().decode(Uint8Array.from(atob(att.data), (c) => c.charCodeAt(0)))).toBe(svg);
    expect(resolveImageSrc("./" + ref)).toBe(`data:image/svg+xml;base64,${att.data}`);

    const binary = getAttachment(nameOf(storeImageDataUrl("data:image/png,%89PNG%FF")))!;
    expect(Array.from(atob(binary.data), (c) => c.charCodeAt(0))).toEqual([0x89, 0x50, 0x4e, 0x47, 0xff]);
  });

  test("wrapped base64 is stored without its line breaks", () => {
    const ref = storeImageDataUrl(`data:image/png;base64,${PNG.slice(0, 40)}\n${PNG.slice(40)}`);
    expect(getAttachment(nameOf(ref))!.data).toBe(PNG);
  });

  test.each([
    ["not a data URL", "https://example.org/a.png"],
    ["other parameters before the comma", `data:image/png;charset=utf-8;base64,${PNG}`],
    ["no type", `data:;base64,${PNG}`],
    ["payload that is not base64", "data:image/png;base64,not base64!"],
    ["base64 of impossible length", "data:image/png;base64,AAAAA"],
    ["empty payload", "data:image/png;base64,"],
    ["malformed percent escape", "data:image/svg+xml,%3Csvg%ZZ"],
  ])("%s is refused with a French message and stores nothing", (_name, url) => {
    const before = attachmentsMap.size;
    expect(() => storeImageDataUrl(url)).toThrow("Image illisible.");
    expect(attachmentsMap.size).toBe(before);
  });

  test("a name already taken is drawn again, never overwriting another image", () => {
    const first = storeImageDataUrl(`data:image/png;base64,${PNG}`);
    const taken = nameOf(first).slice(0, 12);
    const uuids = [`${taken}-0000-4000-8000-000000000000`, "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"];
    vi.spyOn(globalThis.crypto, "randomUUID").mockImplementation(() => uuids.shift() as `${string}-${string}-${string}-${string}-${string}`);
    const second = storeImageDataUrl("data:image/png;base64,AAAA");
    expect(second).toBe("assets/bbbbbbbb-bbb.png");
    expect(getAttachment(nameOf(first))!.data).toBe(PNG);
  });
});

describe("references", () => {
  test.each([
    ["assets/abc.png", "abc.png"],
    ["  ./assets/abc.png ", "abc.png"],
    ["assets/", null],
    ["assets/sub/abc.png", null],
    ["assets/..png", null],
    ["././assets/abc.png", null],
    ["images/abc.png", null],
    ["https://example.org/assets/abc.png", null],
  ])("%j names %j", (src, name) => {
    expect(attachmentNameFromRef(src)).toBe(name);
  });

  test("sources without a usable record pass through unchanged; broken records count as missing", () => {
    attachmentsMap.set("broken.png", new Y.Map<unknown>([["mime", 3], ["data", "AAAA"]]));
    for (const src of ["assets/missing.png", "assets/broken.png", "https://example.org/x.png", "../x.png"]) {
      expect(resolveImageSrc(src)).toBe(src);
    }
    expect(getAttachment("broken.png")).toBeNull();
    expect(listAttachments().some((a) => a.name === "broken.png")).toBe(false);
  });

  test("a record whose createdAt is not a number reads as 0; listAttachments answers name, type and data", () => {
    const ref = storeImageDataUrl(`data:image/gif;base64,${PNG}`);
    attachmentsMap.get(nameOf(ref))!.set("createdAt", "hier");
    expect(getAttachment(nameOf(ref))!.createdAt).toBe(0);
    expect(listAttachments().find((a) => a.name === nameOf(ref))).toEqual({ name: nameOf(ref), mime: "image/gif", data: PNG });
  });
});
