// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { shadowsHeldAttribute, showShadowsAfterFirstFrame } from "./firstFrameShadows";

/** Frames run by hand: each call waits until the test lets its frames through. */
function manualFrames() {
  const waiting: { count: number; done: () => void }[] = [];
  return {
    frames: (count: number) => new Promise<void>((done) => waiting.push({ count, done })),
    asked: () => waiting.map((w) => w.count),
    paint: () => waiting.splice(0).forEach((w) => w.done()),
  };
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

describe("showShadowsAfterFirstFrame", () => {
  afterEach(() => {
    document.documentElement.removeAttribute(shadowsHeldAttribute);
    document.body.replaceChildren();
  });

  function page(withContent: boolean) {
    const root = document.documentElement;
    root.setAttribute(shadowsHeldAttribute, "");
    const app = document.createElement("div");
    if (withContent) app.append(document.createElement("main"));
    document.body.append(app);
    return { root, app };
  }

  test.each([
    ["content drawn before the call", true],
    ["content drawn after the call", false],
  ])("%s: shadows return once one frame showing it is painted", async (_, withContent) => {
    const { root, app } = page(withContent);
    const clock = manualFrames();
    const shown = showShadowsAfterFirstFrame(root, app, clock.frames);
    await settle();
    if (!withContent) {
      expect(clock.asked()).toEqual([]); // an empty page's frame does not count
      app.append(document.createElement("main"));
      await settle();
    }
    expect(clock.asked()).toEqual([1]);
    expect(root.hasAttribute(shadowsHeldAttribute)).toBe(true);
    clock.paint();
    await shown;
    expect(root.hasAttribute(shadowsHeldAttribute)).toBe(false);
  });

});
