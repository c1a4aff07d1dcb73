import { useEffect, useRef, useState } from "react";

const copiedFor = 1500;
const blank = (s: string) => s.trim() === "";

interface AssistantResultProps {
  result: string;
  busy: boolean;
  /** The answer arrived whole; after a failure or a stop it is only the part that came. */
  complete: boolean;
  /** False when there is no note left to write into: only the copy remains. */
  canApply?: boolean;
  replaceLabel: string;
  onStop: () => void;
  onReplace: () => void;
  onInsertBelow: () => void;
}

/** The model's answer as it streams in, and what can be done with it: stop, replace, insert below, copy. */
export function AssistantResult({
  result,
  busy,
  complete,
  canApply = true,
  replaceLabel,
  onStop,
  onReplace,
  onInsertBelow,
}: AssistantResultProps) {
  const resultRef = useRef<HTMLDivElement>(null);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  useEffect(() => {
    const el = resultRef.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [result]);

  const copy = () => {
    navigator.clipboard
      ?.writeText(result.trim())
      .then(() => {
        setCopied(true);
        clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), copiedFor);
      })
      .catch(() => {});
  };

  const resultBlank = blank(result);
  return (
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
          <button type="button" className="ghost-btn" onClick={onStop}>
            Arrêter
          </button>
        ) : (
          <>
            {/* After a failure or a stop the text is only the part that came: it must not replace the note. */}
            <button type="button" className="primary-btn" disabled={resultBlank || !complete || !canApply} onClick={onReplace}>
              {replaceLabel}
            </button>
            <button type="button" className="ghost-btn" disabled={resultBlank || !canApply} onClick={onInsertBelow}>
              Insérer en dessous
            </button>
            <button type="button" className="ghost-btn" disabled={resultBlank} onClick={copy}>
              {copied ? "Copié" : "Copier"}
            </button>
          </>
        )}
      </div>
    </>
  );
}
