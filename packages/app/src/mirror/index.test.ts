// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";

describe("in a browser", () => {
  it("installs no observer, listener, timer or watch, and reads no record", async () => {
    const addWindow = vi.spyOn(window, "addEventListener");
    const addDoc = vi.spyOn(document, "addEventListener");
    const getItem = vi.spyOn(Storage.prototype, "getItem");
    vi.useFakeTimers();
    const store = await import("../store");
    const observe = vi.spyOn(store.contentsMap, "observeDeep");
    const { startMarkdownMirror, syncMirrorNow } = await import("./index");
    startMarkdownMirror();
    syncMirrorNow();
    expect(vi.getTimerCount()).toBe(0);
    expect(addWindow.mock.calls.map((c) => c[0])).not.toContain("focus");
    expect(addDoc.mock.calls.map((c) => c[0])).not.toContain("visibilitychange");
    expect(getItem.mock.calls.map((c) => c[0]).filter((k) => String(k).startsWith("tolvar.mirror"))).toEqual([]);
    expect(observe).not.toHaveBeenCalled();
    vi.useRealTimers();
  });
});
