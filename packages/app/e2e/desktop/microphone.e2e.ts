/**
 * The microphone in the real window, as dictation uses it: an audio capture and a recording of it. The
 * test build records from WebKit's stand-in devices. (Under WebDriver, WebKit answers capture requests
 * itself, so the window's own refusal of cameras and screens cannot be seen from here.)
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchDesktop, type DesktopApp } from "../support/webdriver";


let app: DesktopApp;
beforeAll(async () => {
  app = await launchDesktop();
  await app.waitFor(() => true);
});
afterAll(async () => app?.close());

/** Asks for a capture; answers the track kinds it got, or the error's name. */
function capture(constraints: MediaStreamConstraints) {
  return app.run(async (c: MediaStreamConstraints) => {
    try {
      const stream = await navigator.mediaDevices.getUserMedia(c);
      const kinds = stream.getTracks().map((t) => t.kind);
      stream.getTracks().forEach((t) => t.stop());
      return { kinds };
    } catch (e) {
      return { error: (e as DOMException).name };
    }
  }, constraints);
}

describe("microphone", () => {
  it("gives the page an audio-only capture", async () => {
    expect(await capture({ audio: true, video: false })).toEqual({ kinds: ["audio"] });
  });

  it("records a short piece of sound with the page's recorder", async () => {
    const recorded = await app.run(async () => {
      if (typeof MediaRecorder === "undefined") return { error: "no MediaRecorder" };
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      const recorder = new MediaRecorder(stream);
      const pieces: Blob[] = [];
      recorder.ondataavailable = (e) => e.data.size > 0 && pieces.push(e.data);
      const stopped = new Promise((resolve) => (recorder.onstop = resolve));
      recorder.start();
      await new Promise((r) => setTimeout(r, 700));
      recorder.stop();
      await stopped;
      stream.getTracks().forEach((t) => t.stop());
      return { type: recorder.mimeType, size: pieces.reduce((n, p) => n + p.size, 0) };
    });
    expect(recorded).toMatchObject({ type: expect.stringMatching(/^audio\//) });
    expect((recorded as { size: number }).size).toBeGreaterThan(0);
  });
});
