export type DictationState = "idle" | "recording" | "transcribing";

/** Formats tried in order; the first one the platform records is used. */
export const recordingFormats = ["audio/mp4", "audio/webm;codecs=opus", "audio/webm", "audio/ogg;codecs=opus", "audio/ogg"];

export const noMicrophoneApi =
  "Le micro n'est pas accessible dans cette fenêtre (getUserMedia/MediaRecorder indisponibles). Sur macOS, vérifiez Réglages Système → Confidentialité et sécurité → Microphone.";
export const microphoneRefused =
  "Accès micro refusé. Autorisez Tolvar Notes dans Réglages Système → Confidentialité et sécurité → Microphone, puis relancez l’app.";
export const noMicrophone = "Aucun microphone détecté.";
export const noSpeech = "Aucune parole détectée.";

export interface DictationEvents {
  onState: (state: DictationState) => void;
  /** A French message to show, or null to clear the one shown. */
  onError: (message: string | null) => void;
  /** A non-empty transcript of one recording. */
  onTranscript: (text: string) => void;
}

export type Transcriber = (recording: Blob, signal: AbortSignal) => Promise<string>;

function messageOf(e: unknown): string {
  if (e && typeof e === "object" && "message" in e) return String((e as { message: unknown }).message);
  return String(e);
}

function microphoneFailure(e: unknown): string {
  const name = e && typeof e === "object" && "name" in e ? String((e as { name: unknown }).name) : "";
  if (name === "NotAllowedError" || name === "SecurityError" || name === "PermissionDeniedError") return microphoneRefused;
  if (name === "NotFoundError" || name === "DevicesNotFoundError") return noMicrophone;
  return `Micro indisponible (${name || messageOf(e)}).`;
}

function supportedFormat(): string | undefined {
  try {
    if (typeof MediaRecorder.isTypeSupported !== "function") return undefined;
    return recordingFormats.find((f) => MediaRecorder.isTypeSupported(f));
  } catch {
    return undefined;
  }
}

const stopTracks = (stream: MediaStream | null) => stream?.getTracks().forEach((t) => t.stop());

/**
 * One microphone recording at a time, sent for transcription when it stops. Once disposed (the panel
 * closed), a recording still in progress is dropped and a late transcript is ignored.
 */
export class DictationRecorder {
  private recorder: MediaRecorder | null = null;
  private stream: MediaStream | null = null;
  private pieces: Blob[] = [];
  private starting = false;
  private disposed = false;
  private readonly abort = new AbortController();

  constructor(
    private readonly transcribe: Transcriber,
    private readonly events: DictationEvents,
  ) {}

  get recording(): boolean {
    return this.recorder !== null;
  }

  async start(): Promise<void> {
    if (this.recorder || this.starting || this.disposed) return;
    this.events.onError(null);
    if (typeof navigator === "undefined" || !navigator.mediaDevices?.getUserMedia || typeof MediaRecorder === "undefined") {
      this.events.onError(noMicrophoneApi);
      return;
    }
    this.starting = true;
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: false });
    } catch (e) {
      this.starting = false;
      if (!this.disposed) {
        this.events.onError(microphoneFailure(e));
        this.events.onState("idle");
      }
      return;
    }
    this.starting = false;
    if (this.disposed) {
      stopTracks(stream);
      return;
    }
    this.stream = stream;
    try {
      const format = supportedFormat();
      const recorder = format ? new MediaRecorder(stream, { mimeType: format }) : new MediaRecorder(stream);
      this.pieces = [];
      recorder.ondataavailable = (e: BlobEvent) => {
        if (e.data && e.data.size > 0) this.pieces.push(e.data);
      };
      recorder.onstop = () => void this.finish(recorder);
      this.recorder = recorder;
      recorder.start();
      this.events.onState("recording");
    } catch (e) {
      this.recorder = null;
      stopTracks(this.stream);
      this.stream = null;
      this.events.onError(`Enregistrement impossible : ${messageOf(e)}`);
      this.events.onState("idle");
    }
  }

  stop(): void {
    const recorder = this.recorder;
    this.recorder = null;
    if (recorder && recorder.state !== "inactive") recorder.stop();
  }

  /** Stops everything for good: the microphone is released and nothing more is reported. */
  dispose(): void {
    this.disposed = true;
    this.abort.abort();
    this.stop();
    stopTracks(this.stream);
    this.stream = null;
  }

  private async finish(recorder: MediaRecorder): Promise<void> {
    stopTracks(this.stream);
    this.stream = null;
    if (this.disposed) return;
    const recording = new Blob(this.pieces, { type: recorder.mimeType || "audio/webm" });
    this.pieces = [];
    this.events.onState("transcribing");
    try {
      const transcript = (await this.transcribe(recording, this.abort.signal)).trim();
      if (this.disposed) return;
      if (transcript === "") this.events.onError(noSpeech);
      else this.events.onTranscript(transcript);
    } catch (e) {
      if (!this.disposed) this.events.onError(messageOf(e));
    } finally {
      if (!this.disposed) this.events.onState("idle");
    }
  }
}
