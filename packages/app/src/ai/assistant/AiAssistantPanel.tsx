import { useCallback, useEffect, useRef, useState, type FormEvent, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import type { EditorView } from "@codemirror/view";
import { MicIcon, SparklesIcon, XIcon } from "../../ui/icons";
import { aiComplete, transcribeAudio } from "../aiRequests";
import { canDictate, isAiReady, useAiSettings } from "../aiSettings";
import { applyAnswer, captureTarget, type ApplyMode, type AssistantTarget } from "./assistantTarget";
import { assistantPresets, assistantPrompt, assistantSystemPrompt, dictationSummaryPrompt, targetLabel } from "./assistantTexts";
import { DictationRecorder, type DictationState } from "./dictation";
import "./aiAssistant.css";

export interface AiAssistantPanelProps {
  noteId: string;
  getView: () => EditorView | null;
  onClose: () => void;
  onOpenSettings: () => void;
}

const blank = (s: string) => s.trim() === "";
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const copiedFor = 1500;

/** The writing assistant: applies an instruction to the selection or the note, with voice dictation. */
export function AiAssistantPanel({ noteId, getView, onClose, onOpenSettings }: AiAssistantPanelProps) {
  const settings = useAiSettings();
  const ready = isAiReady(settings);
  const dictate = canDictate(settings);

  // What the instruction applies to is decided once, when the panel opens. It is read after the render
  // that mounts the panel: when that render also brought another note into the tab, the note view's
  // editor is replaced in the same commit, and only afterwards does `getView` answer the new one.
  const [target, setTarget] = useState<AssistantTarget | null>(null);
  useEffect(() => {
    // Kept once taken: the app root gives each note a panel of its own, and a later note or view changes nothing.
    setTarget((t) => t ?? captureTarget(noteId, getView()));
  }, [noteId, getView]);
  const [instruction, setInstruction] = useState("");
  const [result, setResult] = useState("");
  const [busy, setBusy] = useState(false);
  // Only an answer that arrived whole may replace text: not one cut by a failure or by "Arrêter".
  const [complete, setComplete] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [dictationState, setDictationState] = useState<DictationState>("idle");
  const [dictation, setDictation] = useState("");

  const controller = useRef<AbortController | null>(null);
  const busyNow = useRef(false);
  const recorder = useRef<DictationRecorder | null>(null);
  const resultRef = useRef<HTMLDivElement>(null);
  const fieldRef = useRef<HTMLInputElement>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const cancel = useCallback(() => {
    controller.current?.abort();
  }, []);

  // The microphone and the request never outlive the panel.
  useEffect(() => {
    const dictation = new DictationRecorder((recording, signal) => transcribeAudio(recording, signal), {
      onState: setDictationState,
      onError: setError,
      onTranscript: (text) => setDictation((d) => (d === "" ? text : `${d} ${text}`)),
    });
    recorder.current = dictation;
    return () => {
      dictation.dispose();
      recorder.current = null;
      controller.current?.abort();
      clearTimeout(copiedTimer.current);
    };
  }, []);

  // Escape belongs to the panel while it is open, before the editor or the app root can act on it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      cancel();
      closeRef.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [cancel]);

  const targetKnown = target !== null;
  useEffect(() => {
    if (ready && targetKnown) fieldRef.current?.focus();
  }, [ready, targetKnown]);

  useEffect(() => {
    const el = resultRef.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [result]);

  const run = async (text: string, instructionText: string) => {
    if (blank(instructionText) || blank(text) || busyNow.current || !isAiReady()) return;
    controller.current?.abort();
    const mine = new AbortController();
    controller.current = mine;
    busyNow.current = true;
    setBusy(true);
    setError(null);
    setResult("");
    setComplete(false);
    try {
      const answer = await aiComplete({
        system: assistantSystemPrompt,
        prompt: assistantPrompt(instructionText, text),
        signal: mine.signal,
        // A stopped request's late pieces are dropped.
        onChunk: (piece) => {
          if (!mine.signal.aborted) setResult((r) => r + piece);
        },
      });
      if (!mine.signal.aborted) {
        setResult(answer);
        setComplete(true);
      }
    } catch (e) {
      if (!mine.signal.aborted) setError(messageOf(e));
    } finally {
      if (controller.current === mine) {
        busyNow.current = false;
        setBusy(false);
      }
    }
  };

  const stop = () => {
    cancel();
    busyNow.current = false;
    setBusy(false);
  };

  const applying = useRef(false);
  const apply = (text: string, mode: ApplyMode) => {
    // A cut answer (failed or stopped part-way) must never replace the note.
    if (!target || applying.current || (mode === "replace" && !complete)) return;
    applying.current = true;
    applyAnswer(text, mode, target, noteId, getView).then(
      (written) => {
        applying.current = false;
        if (written) onClose();
      },
      (e: unknown) => {
        applying.current = false;
        // The text sent is gone or changed: the panel stays open with the answer and says why nothing changed.
        setError(messageOf(e));
      },
    );
  };

  const copy = () => {
    const text = result.trim();
    navigator.clipboard
      ?.writeText(text)
      .then(() => {
        setCopied(true);
        clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), copiedFor);
      })
      .catch(() => {});
  };

  const toggleDictation = () => {
    const r = recorder.current;
    if (!r) return;
    if (r.recording) r.stop();
    else void r.start();
  };

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    if (target) void run(target.text, instruction);
  };

  // Only a press that starts on the backdrop closes: a text selection dragged out of the panel does not,
  // nor the second press of the double click whose first click opened the panel (the floating button's).
  const onBackdropPress = (e: MouseEvent) => {
    if (e.target === e.currentTarget && e.detail <= 1) onClose();
  };

  if (target === null) return null;
  const targetBlank = blank(target.text);
  const resultBlank = blank(result);

  const panel = (
    <div className="modal-backdrop" onMouseDown={onBackdropPress}>
      <div className="ai-panel" role="dialog" aria-modal="true" aria-label="Assistant IA" onClick={(e) => e.stopPropagation()}>
        <div className="ai-header">
          <div className="ai-title">
            <SparklesIcon width={16} height={16} />
            <span>Assistant IA</span>
          </div>
          <span className="ai-target">{targetLabel(target)}</span>
          <button type="button" className="icon-btn" aria-label="Fermer" title="Fermer" onClick={onClose}>
            <XIcon />
          </button>
        </div>
        {!ready ? (
          <div className="ai-body">
            <p className="settings-note">
              L'assistant IA n'est pas configuré. Il est <strong>optionnel</strong> et fonctionne avec un modèle local (Ollama,
              LM Studio…) ou via une API compatible OpenAI / Claude — votre clé reste sur cet appareil.
            </p>
            <div>
              <button type="button" className="primary-btn" onClick={onOpenSettings}>
                Ouvrir les réglages IA…
              </button>
            </div>
          </div>
        ) : (
          <div className="ai-body">
            <div className="ai-voice">
              {dictate ? (
                <button
                  type="button"
                  className={dictationState === "recording" ? "ai-mic recording" : "ai-mic"}
                  disabled={dictationState === "transcribing" || busy}
                  onClick={toggleDictation}
                >
                  <MicIcon />
                  <span>
                    {dictationState === "recording"
                      ? "Arrêter la dictée"
                      : dictationState === "transcribing"
                        ? "Transcription…"
                        : "Dicter à voix haute"}
                  </span>
                </button>
              ) : (
                <p className="ai-voice-hint">
                  Saisie vocale : nécessite un fournisseur compatible OpenAI (Whisper) — voir les réglages IA.
                </p>
              )}
            </div>
            {dictation !== "" ? (
              <div className="ai-dictation">
                <div className="ai-dictation-text">{dictation}</div>
                <div className="ai-actions">
                  <button type="button" className="ai-chip" disabled={busy} onClick={() => void run(dictation, dictationSummaryPrompt)}>
                    Résumer la dictée
                  </button>
                  <button type="button" className="ai-chip" disabled={busy} onClick={() => apply(dictation, "below")}>
                    Insérer la dictée
                  </button>
                  <button type="button" className="ai-chip" onClick={() => setDictation("")}>
                    Effacer
                  </button>
                </div>
              </div>
            ) : null}
            <div className="ai-actions">
              {assistantPresets.map((p) => (
                <button
                  key={p.label}
                  type="button"
                  className="ai-chip"
                  disabled={busy || targetBlank}
                  onClick={() => void run(target.text, p.instruction)}
                >
                  {p.label}
                </button>
              ))}
            </div>
            <form className="ai-custom" onSubmit={onSubmit}>
              <input
                ref={fieldRef}
                type="text"
                value={instruction}
                placeholder="Ou donnez votre propre consigne… (ex. « transforme en liste de tâches »)"
                aria-label="Consigne"
                onChange={(e) => setInstruction(e.target.value)}
              />
              <button type="submit" className="primary-btn" disabled={busy || blank(instruction) || targetBlank}>
                Lancer
              </button>
            </form>
            {targetBlank ? <p className="empty-hint">La note est vide — écrivez d'abord un peu de texte.</p> : null}
            {error !== null ? (
              <div className="ai-error" role="alert">
                {error}
              </div>
            ) : null}
            {result !== "" || busy ? (
              <>
                <div ref={resultRef} className="ai-result markdown-body">
                  {result === "" ? (
                    <span className="ai-waiting">Le modèle réfléchit…</span>
                  ) : (
                    <>
                      {result}
                      {busy ? <span className="ai-caret">▋</span> : null}
                    </>
                  )}
                </div>
                <div className="ai-result-actions">
                  {busy ? (
                    <button type="button" className="ghost-btn" onClick={stop}>
                      Arrêter
                    </button>
                  ) : (
                    <>
                      {/* After a failure or a stop the text is only the part that came: it must not replace the note. */}
                      <button type="button" className="primary-btn" disabled={resultBlank || !complete} onClick={() => apply(result, "replace")}>
                        {target.kind === "selection" ? "Remplacer la sélection" : "Remplacer la note"}
                      </button>
                      <button type="button" className="ghost-btn" disabled={resultBlank} onClick={() => apply(result, "below")}>
                        Insérer en dessous
                      </button>
                      <button type="button" className="ghost-btn" disabled={resultBlank} onClick={copy}>
                        {copied ? "Copié" : "Copier"}
                      </button>
                    </>
                  )}
                </div>
              </>
            ) : null}
          </div>
        )}
      </div>
    </div>
  );
  return createPortal(panel, document.body);
}
