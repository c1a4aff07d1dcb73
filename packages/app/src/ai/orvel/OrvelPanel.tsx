import { useEffect, useRef, useState, type FormEvent } from "react";
import { createPortal } from "react-dom";
import { renderMarkdown } from "../../markdown";
import type { EditorView } from "@codemirror/view";
import { XIcon } from "../../ui/icons";
import { useSyncStatus } from "../../sync/session";
import {
  canUseOrvel, engineLabel, orvelApi, OrvelApiError, orvelConversationKey, orvelInputLimit, orvelPollMs,
  type OrvelMessage, type OrvelProgress,
} from "./orvelApi";
import { OrvelGlyph } from "./OrvelGlyph";
import { durationText, progressText } from "./threadText";
import "./orvel.css";

function readStoredId(): string | null {
  try {
    return localStorage.getItem(orvelConversationKey) || null;
  } catch {
    return null;
  }
}

function storeId(id: string | null): void {
  try {
    if (id) localStorage.setItem(orvelConversationKey, id);
    else localStorage.removeItem(orvelConversationKey);
  } catch {
    // the conversation is simply not found again after a reload
  }
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The server's records as the thread shows them; anything malformed is dropped, not shown half-read. */
function readMessages(value: unknown): OrvelMessage[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((m): m is Record<string, unknown> => m !== null && typeof m === "object")
    .map((m, i) => ({
      id: typeof m.id === "string" || typeof m.id === "number" ? String(m.id) : `#${i}`,
      role: typeof m.role === "string" ? m.role : "assistant",
      content: typeof m.content === "string" ? m.content : "",
      engine: typeof m.engine === "string" && m.engine !== "" ? m.engine : undefined,
      durationMs: typeof m.durationMs === "number" && Number.isFinite(m.durationMs) ? m.durationMs : undefined,
    }));
}

function readProgress(value: unknown): OrvelProgress | null {
  if (value === null || typeof value !== "object") return null;
  const p = value as Record<string, unknown>;
  return {
    engine: typeof p.engine === "string" ? p.engine : "",
    tools: Array.isArray(p.tools) ? p.tools.filter((t): t is string => typeof t === "string") : [],
  };
}

export interface OrvelPanelProps {
  getView: () => EditorView | null;
  onClose: () => void;
}

/** The conversation with the home server's operations assistant. It runs on the server; this panel
 * keeps only its id (in local storage) and follows it while an answer is being produced. */
export function OrvelPanel({ getView, onClose }: OrvelPanelProps) {
  // A desktop sign-in starts or ends with a status change: re-reading usability on each one follows it.
  useSyncStatus();
  const usable = canUseOrvel();
  const [conversationId, setConversationId] = useState<string | null>(readStoredId);
  const [messages, setMessages] = useState<OrvelMessage[]>([]);
  const [progress, setProgress] = useState<OrvelProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [input, setInput] = useState("");
  const [sending, setSending] = useState(false);
  const [notesAvailable, setNotesAvailable] = useState(false);
  const threadRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!usable) return;
    let live = true;
    orvelApi.status().then(
      (s) => live && setNotesAvailable(Boolean(s.notes)),
      (e: unknown) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [usable]);

  // One polling chain at a time: a restart clears the pending timer and ignores the previous chain's
  // late answer. Sending changes the flag, so its end restarts the chain and shows the new messages.
  useEffect(() => {
    if (!usable || !conversationId) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      try {
        const answer = await orvelApi.get(conversationId);
        if (!live) return;
        const next = readProgress(answer.progress);
        setMessages(readMessages(answer.messages));
        setProgress(next);
        if (next) timer = setTimeout(() => void poll(), orvelPollMs);
      } catch (e) {
        if (!live) return;
        if (e instanceof OrvelApiError && e.status === 404) {
          // The server no longer knows it: the next question starts a new conversation. A progress
          // line left over would block that question for nothing.
          storeId(null);
          setConversationId(null);
          setProgress(null);
        } else {
          // The wait is over: what the server is still doing is unknown, and a progress line left in
          // place would keep the field and "Envoyer" disabled until the conversation is thrown away.
          setProgress(null);
          setError(errorText(e));
        }
      }
    };
    void poll();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [conversationId, usable, sending]);

  useEffect(() => {
    const thread = threadRef.current;
    if (thread) thread.scrollTop = thread.scrollHeight;
  }, [messages, progress]);

  const answering = progress !== null;

  const send = async (e?: FormEvent) => {
    e?.preventDefault();
    const text = input.trim();
    if (!text || sending || answering) return;
    setSending(true);
    setError(null);
    setNotice(null);
    try {
      if (conversationId) {
        await orvelApi.post(conversationId, text);
      } else {
        const started = await orvelApi.start(text);
        const id = started.conversationId;
        if (typeof id !== "string" || id === "") throw new Error("Réponse inattendue du serveur Tolvar.");
        storeId(id);
        setConversationId(id);
      }
      setInput("");
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSending(false);
    }
  };

  const newConversation = () => {
    storeId(null);
    setConversationId(null);
    setMessages([]);
    setProgress(null);
    setNotice(null);
  };

  const insertIntoNote = (content: string) => {
    const view = getView();
    if (!view) return;
    const at = view.state.selection.main.head;
    view.dispatch({ changes: { from: at, insert: `\n${content}\n` } });
    setNotice("Réponse insérée dans la note.");
  };

  const saveToNotes = async () => {
    if (!conversationId) return;
    try {
      const saved = await orvelApi.saveToNotes(conversationId);
      setNotice(`Conversation enregistrée dans « ${String(saved.folder ?? "")} ».`);
    } catch (err) {
      setError(errorText(err));
    }
  };

  const hasView = getView() !== null;
  const showSave = notesAvailable && messages.some((m) => m.role === "assistant");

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
                <div key={m.id} className={`orvel-msg orvel-msg-${m.role}`}>
                  {m.role === "assistant" ? (
                    <>
                      <div className="markdown-body" dangerouslySetInnerHTML={{ __html: renderMarkdown(m.content) }} />
                      <div className="orvel-meta">
                        {m.engine ? <span>{engineLabel(m.engine)}</span> : null}
                        {m.durationMs !== undefined ? <span>{durationText(m.durationMs)}</span> : null}
                        <button
                          type="button"
                          className="orvel-link"
                          disabled={!hasView}
                          onClick={() => insertIntoNote(m.content)}
                        >
                          Insérer dans la note
                        </button>
                      </div>
                    </>
                  ) : (
                    m.content
                  )}
                </div>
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
            <form className="ai-custom" onSubmit={(e) => void send(e)}>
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
              <button type="button" className="ghost-btn" disabled={!conversationId} onClick={newConversation}>
                Nouvelle conversation
              </button>
              {showSave ? (
                <button type="button" className="ghost-btn" onClick={() => void saveToNotes()}>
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
