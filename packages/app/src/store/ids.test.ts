import { afterEach, expect, test, vi } from "vitest";
import { newId, uuidV4FromBytes } from "./ids";

const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

afterEach(() => vi.unstubAllGlobals());

test("without crypto.randomUUID (plain http) ids are still distinct v4 UUIDs", () => {
  const real = globalThis.crypto;
  vi.stubGlobal("crypto", { getRandomValues: (b: Uint8Array) => real.getRandomValues(b) });
  const ids = new Set(Array.from({ length: 200 }, newId));
  expect(ids.size).toBe(200);
  for (const id of ids) expect(id).toMatch(V4);
});

test("without any Web Crypto ids are still produced", () => {
  vi.stubGlobal("crypto", undefined);
  expect(newId()).toMatch(V4);
  expect(newId()).not.toBe(newId());
});

test("version and variant bits are forced whatever the bytes", () => {
  expect(uuidV4FromBytes(new Uint8Array(16).fill(0xff))).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
  expect(uuidV4FromBytes(new Uint8Array(16))).toBe("00000000-0000-4000-8000-000000000000");
});
