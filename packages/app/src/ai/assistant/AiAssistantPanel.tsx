import { useEffect, useRef, useState, type FormEvent, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import type { EditorView } from "@codemirror/view";
import { SparklesIcon, XIcon } from "../../ui/icons";
import { canDictate, isAiReady, useAiSettings } from "../aiSettings";
import { applyAnswer, captureTarget, type ApplyMode, type AssistantTarget } from "./assistantTarget";
import { assistantPresets, dictationSummaryPrompt, noteDeletedMessage, targetLabel } from "./assistantTexts";
import { AssistantResult } from "./AssistantResult";
import { AssistantSetupHint } from "./AssistantSetupHint";
import { DictationControls } from "./DictationControls";
import { messageOf, useAssistantRequest } from "./useAssistantRequest";
import { useDictation } from "./useDictation";
import "./aiAssistant.css";

export interface AiAssistantPanelProps {
  noteId: string;
  /** The note was deleted while the panel was open: its answer can only be copied now. */
  noteDeleted?: boolean;
  getView: () => EditorView | null;
  onClose: () => void;
  onOpenSettings: () => void;
}

const blank = (s: string) => s.trim() === "";

/** The writing assistant: applies an instruction to the selection or the note, with voice dictation. */
export function AiAssistantPanel({ noteId, noteDeleted = false, getView, onClose, onOpenSettings }: AiAssistantPanelProps) {
  const settings = useAiSettings();
  const ready = isAiReady(settings);

  // What the instruction applies to is decided once, when the panel opens. It is read after the render
  // that mounts the panel: when that render also brought another note into the tab, the note view's
  // editor is replaced in the same commit, and only afterwards does `getView` answer the new one.
  const [target, setTarget] = useState<AssistantTarget | null>(null);
  useEffect(() => {
    // Kept once taken: the app root gives each note a panel of its own, and a later note or view changes nothing.
    setTarget((t) => t ?? captureTarget(noteId, getView()));
  }, [noteId, getView]);
  const [instruction, setInstruction] = useState("");
  const { result, busy, complete, error, setError, run, stop, cancel } = useAssistantRequest();
  const dictation = useDictation(setError);
  const fieldRef = useRef<HTMLInputElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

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

  const applying = useRef(false);
  const apply = (text: string, mode: ApplyMode) => {
    // A cut answer (failed or stopped part-way) must never replace the note.
    if (!target || applying.current || noteDeleted || (mode === "replace" && !complete)) return;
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
  // Nothing more is asked about a note that is gone; what already came stays, to copy.
  const targetBlank = blank(target.text) || noteDeleted;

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
          <AssistantSetupHint onOpenSettings={onOpenSettings} />
        ) : (
          <div className="ai-body">
            <DictationControls
              available={canDictate(settings)}
              state={dictation.state}
              text={dictation.text}
              busy={busy}
              onToggle={dictation.toggle}
              onSummarize={() => void run(dictation.text, dictationSummaryPrompt)}
              onInsert={() => apply(dictation.text, "below")}
              onClear={dictation.clear}
            />
            <div className="ai-actions">
              {assistantPresets.map((p) => (
                <button key={p.label} type="button" className="ai-chip" disabled={busy || targetBlank} onClick={() => void run(target.text, p.instruction)}>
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
            {targetBlank && !noteDeleted ? <p className="empty-hint">La note est vide — écrivez d'abord un peu de texte.</p> : null}
            {noteDeleted ? (
              <div className="ai-error" role="alert">
                {noteDeletedMessage(result !== "" || busy)}
              </div>
            ) : null}
            {error !== null ? (
              <div className="ai-error" role="alert">
                {error}
              </div>
            ) : null}
            {result !== "" || busy ? (
              <AssistantResult
                result={result}
                busy={busy}
                complete={complete}
                canApply={!noteDeleted}
                replaceLabel={target.kind === "selection" ? "Remplacer la sélection" : "Remplacer la note"}
                onStop={stop}
                onReplace={() => apply(result, "replace")}
                onInsertBelow={() => apply(result, "below")}
              />
            ) : null}
          </div>
        )}
      </div>
    </div>
  );
  return createPortal(panel, document.body);
}
