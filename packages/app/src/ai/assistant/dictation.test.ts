// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { DictationRecorder, microphoneRefused, noMicrophone, noMicrophoneApi, noSpeech, type DictationState } from "./dictation";
import { installFakeMicrophone, type FakeMicrophone } from "./fakeMicrophone";

let mic: FakeMicrophone;
beforeEach(() => {
  mic = installFakeMicrophone();
});
afterEach(() => mic.uninstall());

function recorder(transcribe: (b: Blob, s: AbortSignal) => Promise<string> = async () => "bonjour") {
  const states: DictationState[] = [];
  const errors: (string | null)[] = [];
  const transcripts: string[] = [];
  const sent: Blob[] = [];
  const r = new DictationRecorder(
    (blob, signal) => {
      sent.push(blob);
      return transcribe(blob, signal);
    },
    { onState: (s) => states.push(s), onError: (e) => errors.push(e), onTranscript: (t) => transcripts.push(t) },
  );
  return { r, states, errors, transcripts, sent };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("a recording from start to transcript", () => {
  test("the pieces are joined in the recorder's format, the microphone is released, the transcript reported", async () => {
    const t = recorder(async () => "  bonjour tout le monde ");
    await t.r.start();
    expect(mic.getUserMedia).toHaveBeenCalledWith({ audio: true, video: false });
    expect(mic.recorders[0].options).toEqual({ mimeType: "audio/webm;codecs=opus" });
    expect(t.states).toEqual(["recording"]);
    t.r.stop();
    await settle();
    expect(mic.tracks[0].stop).toHaveBeenCalled();
    expect(t.sent[0].type).toBe("audio/webm;codecs=opus");
    expect(await t.sent[0].text()).toBe("son-1son-2");
    expect(t.states).toEqual(["recording", "transcribing", "idle"]);
    expect(t.transcripts).toEqual(["bonjour tout le monde"]);
    expect(t.errors).toEqual([null]);
  });

  test.each([
    ["the first supported format", ["audio/ogg", "audio/mp4"], "", { mimeType: "audio/mp4" }, "audio/mp4"],
    ["no supported format: the recorder chooses", [], "audio/ogg; codecs=opus", undefined, "audio/ogg; codecs=opus"],
    ["a recorder that reports no type", [], "", undefined, "audio/webm"],
  ])("%s", async (_name, supported, ownType, options, sentType) => {
    mic.supported = supported;
    mic.ownType = ownType;
    const t = recorder();
    await t.r.start();
    expect(mic.recorders[0].options).toEqual(options);
    t.r.stop();
    await settle();
    expect(t.sent[0].type).toBe(sentType);
  });

  test("a transcript of nothing says no speech was heard", async () => {
    const t = recorder(async () => "   ");
    await t.r.start();
    t.r.stop();
    await settle();
    expect(t.transcripts).toEqual([]);
    expect(t.errors.at(-1)).toBe(noSpeech);
    expect(t.states.at(-1)).toBe("idle");
  });

  test("a transcription failure shows its message and returns to idle", async () => {
    const t = recorder(async () => {
      throw new Error("Transcription refusée (500)");
    });
    await t.r.start();
    t.r.stop();
    await settle();
    expect(t.errors.at(-1)).toBe("Transcription refusée (500)");
    expect(t.states.at(-1)).toBe("idle");
  });
});

describe("when the microphone cannot be used", () => {
  test.each([
    ["refused by the user", new DOMException("denied", "NotAllowedError"), microphoneRefused],
    ["refused by the system", new DOMException("insecure", "SecurityError"), microphoneRefused],
    ["no microphone", new DOMException("none", "NotFoundError"), noMicrophone],
    ["another failure, by name", new DOMException("busy", "NotReadableError"), "Micro indisponible (NotReadableError)."],
    ["a failure without a name", Object.assign(new Error("périphérique occupé"), { name: "" }), "Micro indisponible (périphérique occupé)."],
  ])("%s", async (_name, failure, message) => {
    mic.getUserMedia.mockRejectedValueOnce(failure);
    const t = recorder();
    await t.r.start();
    expect(t.errors).toEqual([null, message]);
    expect(t.states).toEqual(["idle"]);
    expect(t.r.recording).toBe(false);
  });

  test("a window without recording facilities says so and asks for nothing", async () => {
    mic.uninstall();
    const t = recorder();
    await t.r.start();
    expect(t.errors).toEqual([null, noMicrophoneApi]);
    expect(mic.getUserMedia).not.toHaveBeenCalled();
  });

  test("a recorder that cannot start releases the microphone", async () => {
    mic.failStart = new Error("format refusé");
    const t = recorder();
    await t.r.start();
    expect(t.errors.at(-1)).toBe("Enregistrement impossible : format refusé");
    expect(t.states).toEqual(["idle"]);
    expect(mic.tracks[0].stop).toHaveBeenCalled();
    expect(t.r.recording).toBe(false);
  });
});

describe("closing while the microphone is in use", () => {
  test("disposing while recording releases the microphone and transcribes nothing", async () => {
    const t = recorder();
    await t.r.start();
    t.r.dispose();
    await settle();
    expect(mic.tracks[0].stop).toHaveBeenCalled();
    expect(t.sent).toEqual([]);
    expect(t.states).toEqual(["recording"]);
  });

  test("disposing while the permission prompt is open releases the stream that arrives afterwards", async () => {
    let grant!: (s: MediaStream) => void;
    const track = { stop: vi.fn() };
    mic.getUserMedia.mockReturnValueOnce(new Promise<MediaStream>((resolve) => (grant = resolve)));
    const t = recorder();
    const started = t.r.start();
    t.r.dispose();
    grant({ getTracks: () => [track] } as unknown as MediaStream);
    await started;
    expect(track.stop).toHaveBeenCalled();
    expect(mic.recorders).toEqual([]);
  });

  test("disposing while transcribing cancels it and ignores its answer", async () => {
    let signal: AbortSignal | undefined;
    let answer!: (t: string) => void;
    const t = recorder((_b, s) => {
      signal = s;
      return new Promise((resolve) => (answer = resolve));
    });
    await t.r.start();
    t.r.stop();
    await settle();
    t.r.dispose();
    expect(signal?.aborted).toBe(true);
    answer("trop tard");
    await settle();
    expect(t.transcripts).toEqual([]);
    expect(t.states).toEqual(["recording", "transcribing"]);
  });
});
