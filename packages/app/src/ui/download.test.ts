// @vitest-environment jsdom
import { afterEach, expect, test, vi } from "vitest";
import { downloadTextFile } from "./download";

afterEach(() => vi.restoreAllMocks());

test.each([
  { mime: undefined, type: "text/markdown;charset=utf-8" },
  { mime: "text/plain", type: "text/plain;charset=utf-8" },
])("saves the text through a clicked anchor and revokes its URL in the same turn ($type)", async ({ mime, type }) => {
  const blobs: Blob[] = [];
  const events: string[] = [];
  URL.createObjectURL = vi.fn((b: Blob) => {
    blobs.push(b);
    return "blob:tolvar/1";
  });
  URL.revokeObjectURL = vi.fn((u: string) => events.push(`revoke ${u}`));
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    events.push(`click ${this.download} ${this.href}`);
  });
  downloadTextFile("Réunion — 14/12/2026.md", "# Réunion\n", mime);
  expect(events).toEqual(["click Réunion — 14/12/2026.md blob:tolvar/1", "revoke blob:tolvar/1"]);
  expect(blobs[0].type).toBe(type);
  expect(await blobs[0].text()).toBe("# Réunion\n");
});
