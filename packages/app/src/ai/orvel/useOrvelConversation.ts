import { useEffect, useState, type FormEvent } from "react";
import { orvelApi, OrvelApiError, orvelConversationKey, orvelPollMs, type OrvelMessage, type OrvelProgress } from "./orvelApi";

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

/**
 * The conversation this device follows on the server: its id (kept in local storage), its messages, the
 * progress of an answer being produced (polled while there is one), and the question being typed.
 */
export function useOrvelConversation(usable: boolean) {
  const [conversationId, setConversationId] = useState<string | null>(readStoredId);
  const [messages, setMessages] = useState<OrvelMessage[]>([]);
  const [progress, setProgress] = useState<OrvelProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [input, setInput] = useState("");
  const [sending, setSending] = useState(false);
  const [notesAvailable, setNotesAvailable] = useState(false);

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

  const saveToNotes = async () => {
    if (!conversationId) return;
    try {
      const saved = await orvelApi.saveToNotes(conversationId);
      setNotice(`Conversation enregistrée dans « ${String(saved.folder ?? "")} ».`);
    } catch (err) {
      setError(errorText(err));
    }
  };

  return {
    conversationId, messages, progress, answering, error, notice, setNotice, input, setInput, sending, notesAvailable,
    send, newConversation, saveToNotes,
  };
}
