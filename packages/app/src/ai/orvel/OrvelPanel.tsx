import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { renderMarkdown } from "../../markdown";
import type { OrvelPanelProps } from "../../shell/frameSlots";
import { XIcon } from "../../shell/icons";
import { useSyncStatus } from "../../sync/session";
import { canUseOrvel, engineLabel, orvelInputLimit, type OrvelMessage } from "./orvelApi";
import { OrvelGlyph } from "./OrvelGlyph";
import { useOrvelConversation } from "./useOrvelConversation";
import { durationText, progressText } from "./threadText";
import "./orvel.css";

/** The conversation with the home server's operations assistant. It runs on the server; this panel
 * keeps only its id (in local storage) and follows it while an answer is being produced. */
export function OrvelPanel({ getView, onClose }: OrvelPanelProps) {
  // A desktop sign-in starts or ends with a status change: re-reading usability on each one follows it.
  useSyncStatus();
  const usable = canUseOrvel();
  const orvel = useOrvelConversation(usable);
  const { conversationId, messages, progress, answering, error, notice, setNotice, input, setInput, sending } = orvel;
  const threadRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const thread = threadRef.current;
    if (thread) thread.scrollTop = thread.scrollHeight;
  }, [messages, progress]);

  const insertIntoNote = (content: string) => {
    const view = getView();
    if (!view) return;
    const at = view.state.selection.main.head;
    view.dispatch({ changes: { from: at, insert: `\n${content}\n` } });
    setNotice("Réponse insérée dans la note.");
  };

  const hasView = getView() !== null;
  const showSave = orvel.notesAvailable && messages.some((m) => m.role === "assistant");

  return createPortal(
    <div className="modal-backdrop" onClick={onClose}>
      <div
        className="ai-panel orvel-panel"
        role="dialog"
        aria-label="Tolvar Orvel"
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.stopPropagation();
            onClose();
          }
        }}
      >
        <div className="ai-header">
          <div className="ai-title">
            <OrvelGlyph />
            Orvel
          </div>
          <span className="ai-target">IA d'exploitation du homelab</span>
          <button type="button" className="icon-btn" aria-label="Fermer" title="Fermer" onClick={onClose}>
            <XIcon />
          </button>
        </div>
        {!usable ? (
          <div className="ai-body">
            <p className="settings-note">
              Orvel passe par votre serveur Tolvar : activez la <strong>synchronisation</strong> dans les réglages pour
              pouvoir lui parler depuis l'application installée.
            </p>
          </div>
        ) : (
          <div className="ai-body">
            <div className="orvel-thread" ref={threadRef}>
              {messages.length === 0 && !answering ? (
                <p className="empty-hint">
                  Posez une question sur l'infrastructure (« Le NAS est-il plein ? », « Pourquoi mon serveur atlas
                  est-il lent ? »). Orvel consulte l'état réel et vos notes ; il peut proposer des corrections, à valider
                  dans Orvel.
                </p>
              ) : null}
              {messages.map((m) => (
                <OrvelMessageView key={m.id} message={m} canInsert={hasView} onInsert={insertIntoNote} />
              ))}
              {progress ? (
                <div className="orvel-msg orvel-msg-assistant orvel-progress">
                  <span className="ai-waiting">{progressText(progress)}</span>
                </div>
              ) : null}
            </div>
            {error ? (
              <div className="ai-error" role="alert">
                {error}
              </div>
            ) : null}
            {notice ? <p className="settings-note">{notice}</p> : null}
            <form className="ai-custom" onSubmit={(e) => void orvel.send(e)}>
              <input
                type="text"
                autoFocus
                maxLength={orvelInputLimit}
                aria-label="Question à Orvel"
                placeholder={answering ? "Orvel répond…" : "Votre question à Orvel…"}
                disabled={answering}
                value={input}
                onChange={(e) => setInput(e.target.value.slice(0, orvelInputLimit))}
              />
              <button type="submit" className="primary-btn" disabled={input.trim() === "" || sending || answering}>
                Envoyer
              </button>
            </form>
            <div className="ai-result-actions">
              <button type="button" className="ghost-btn" disabled={!conversationId} onClick={orvel.newConversation}>
                Nouvelle conversation
              </button>
              {showSave ? (
                <button type="button" className="ghost-btn" onClick={() => void orvel.saveToNotes()}>
                  Enregistrer dans Notes
                </button>
              ) : null}
            </div>
          </div>
        )}
      </div>
    </div>,
    document.body,
  );
}

function OrvelMessageView({ message: m, canInsert, onInsert }: { message: OrvelMessage; canInsert: boolean; onInsert: (content: string) => void }) {
  if (m.role !== "assistant") return <div className={`orvel-msg orvel-msg-${m.role}`}>{m.content}</div>;
  return (
    <div className={`orvel-msg orvel-msg-${m.role}`}>
      <div className="markdown-body" dangerouslySetInnerHTML={{ __html: renderMarkdown(m.content) }} />
      <div className="orvel-meta">
        {m.engine ? <span>{engineLabel(m.engine)}</span> : null}
        {m.durationMs !== undefined ? <span>{durationText(m.durationMs)}</span> : null}
        <button type="button" className="orvel-link" disabled={!canInsert} onClick={() => onInsert(m.content)}>
          Insérer dans la note
        </button>
      </div>
    </div>
  );
}
