import { MicIcon } from "../../ui/icons";
import type { DictationState } from "./dictation";

interface DictationControlsProps {
  /** Dictation needs a provider that transcribes; without one the panel says so. */
  available: boolean;
  state: DictationState;
  text: string;
  busy: boolean;
  onToggle: () => void;
  onSummarize: () => void;
  onInsert: () => void;
  onClear: () => void;
}

/** The microphone button, and the dictated text with what can be done with it. */
export function DictationControls({ available, state, text, busy, onToggle, onSummarize, onInsert, onClear }: DictationControlsProps) {
  return (
    <>
      <div className="ai-voice">
        {available ? (
          <button
            type="button"
            className={state === "recording" ? "ai-mic recording" : "ai-mic"}
            disabled={state === "transcribing" || busy}
            onClick={onToggle}
          >
            <MicIcon />
            <span>{state === "recording" ? "Arrêter la dictée" : state === "transcribing" ? "Transcription…" : "Dicter à voix haute"}</span>
          </button>
        ) : (
          <p className="ai-voice-hint">Saisie vocale : nécessite un fournisseur compatible OpenAI (Whisper) — voir les réglages IA.</p>
        )}
      </div>
      {text !== "" ? (
        <div className="ai-dictation">
          <div className="ai-dictation-text">{text}</div>
          <div className="ai-actions">
            <button type="button" className="ai-chip" disabled={busy} onClick={onSummarize}>
              Résumer la dictée
            </button>
            <button type="button" className="ai-chip" disabled={busy} onClick={onInsert}>
              Insérer la dictée
            </button>
            <button type="button" className="ai-chip" onClick={onClear}>
              Effacer
            </button>
          </div>
        </div>
      ) : null}
    </>
  );
}
