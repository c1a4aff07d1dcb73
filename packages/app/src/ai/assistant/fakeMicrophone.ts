import { vi } from "vitest";

/** A stand-in for the platform's microphone and recorder, for tests: no audio, just the protocol. */
export interface FakeMicrophone {
  tracks: { stop: ReturnType<typeof vi.fn> }[];
  recorders: FakeRecorder[];
  /** Formats the fake recorder claims to support. */
  supported: string[];
  /** The type the recorder reports when it was given none. */
  ownType: string;
  getUserMedia: ReturnType<typeof vi.fn>;
  failStart: Error | null;
  uninstall: () => void;
}

export interface FakeRecorder {
  stream: MediaStream;
  options?: MediaRecorderOptions;
  state: RecordingState;
  mimeType: string;
  ondataavailable: ((e: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
  start(): void;
  stop(): void;
}

export function installFakeMicrophone(): FakeMicrophone {
  const mic: FakeMicrophone = {
    tracks: [],
    recorders: [],
    supported: ["audio/webm;codecs=opus", "audio/webm"],
    ownType: "",
    failStart: null,
    getUserMedia: vi.fn(async () => {
      const track = { stop: vi.fn() };
      mic.tracks.push(track);
      return { getTracks: () => [track] } as unknown as MediaStream;
    }),
    uninstall: () => {},
  };

  class Recorder implements FakeRecorder {
    static isTypeSupported = (type: string) => mic.supported.includes(type);
    state: RecordingState = "inactive";
    mimeType: string;
    ondataavailable: ((e: { data: Blob }) => void) | null = null;
    onstop: (() => void) | null = null;
    constructor(
      public stream: MediaStream,
      public options?: MediaRecorderOptions,
    ) {
      this.mimeType = options?.mimeType ?? mic.ownType;
      mic.recorders.push(this);
    }
    start() {
      if (mic.failStart) throw mic.failStart;
      this.state = "recording";
    }
    /** Delivers two pieces of sound and an empty one, then stops, as a browser may. */
    stop() {
      this.state = "inactive";
      this.ondataavailable?.({ data: new Blob(["son-1"]) });
      this.ondataavailable?.({ data: new Blob([]) });
      this.ondataavailable?.({ data: new Blob(["son-2"]) });
      this.onstop?.();
    }
  }

  const hadRecorder = "MediaRecorder" in globalThis;
  const oldRecorder = (globalThis as { MediaRecorder?: unknown }).MediaRecorder;
  const oldDevices = Object.getOwnPropertyDescriptor(navigator, "mediaDevices");
  (globalThis as { MediaRecorder?: unknown }).MediaRecorder = Recorder;
  Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: { getUserMedia: mic.getUserMedia } });
  mic.uninstall = () => {
    if (hadRecorder) (globalThis as { MediaRecorder?: unknown }).MediaRecorder = oldRecorder;
    else delete (globalThis as { MediaRecorder?: unknown }).MediaRecorder;
    if (oldDevices) Object.defineProperty(navigator, "mediaDevices", oldDevices);
    else delete (navigator as { mediaDevices?: unknown }).mediaDevices;
  };
  return mic;
}
