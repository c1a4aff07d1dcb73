import { useEffect, useRef, useState } from "react";
import { isAiReady, useAiSettings } from "../../ai/aiSettings";
import { SparklesIcon, XIcon } from "../../shell/icons";
import { appendColumns, createBoardFromSpec, getBoard } from "../model";
import { generateBoardFromText } from "./generateBoard";
import "../kanban.css";
import "./boardGeneration.css";

export interface BoardGenerationDialogProps {
  /** The board the Kanban view shows; none from its empty state, where only a new board can be made. */
  activeBoardId: string | null;
  onCreated: (boardId: string) => void;
  onClose: () => void;
  onOpenSettings?: (tab: string) => void;
}

type Mode = "new" | "append";

export function BoardGenerationDialog({ activeBoardId, onCreated, onClose, onOpenSettings }: BoardGenerationDialogProps) {
  const ready = isAiReady(useAiSettings());
  const [text, setText] = useState("");
  const [mode, setMode] = useState<Mode>("new");
  const [running, setRunning] = useState(false);
  const [received, setReceived] = useState("");
  const [error, setError] = useState<string | null>(null);
  // The run in progress; a run that is no longer this one (stopped, or the dialog gone) touches nothing.
  const current = useRef<AbortController | null>(null);

  useEffect(
    () => () => {
      current.current?.abort();
      current.current = null;
    },
    [],
  );

  const stop = () => {
    current.current?.abort();
    current.current = null;
    setRunning(false);
  };
  const close = () => {
    stop();
    onClose();
  };

  const generate = async () => {
    if (!text.trim() || current.current !== null || !ready) return;
    const run = new AbortController();
    current.current = run;
    setRunning(true);
    setError(null);
    setReceived("");
    try {
      const spec = await generateBoardFromText(text, {
        signal: run.signal,
        onChunk: (chunk) => {
          if (current.current === run) setReceived((r) => r + chunk);
        },
      });
      // An answer that still arrives after a stop is dropped: nothing may be written once the user gave up.
      if (run.signal.aborted) return;
      // The board may have been deleted (here or on another device) while the answer was coming.
      if (mode === "append" && activeBoardId !== null && getBoard(activeBoardId)) {
        appendColumns(activeBoardId, spec.columns);
        onCreated(activeBoardId);
      } else {
        onCreated(createBoardFromSpec(spec));
      }
      current.current = null;
      onClose();
    } catch (e) {
      if (!run.signal.aborted) setError(e instanceof Error ? e.message : String(e));
    } finally {
      if (current.current === run) {
        current.current = null;
        setRunning(false);
      }
    }
  };

  return (
    // A press that starts on the backdrop closes; a text selection dragged out of the field does not.
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div
        className="kanban-ai"
        role="dialog"
        aria-label="Générer un Kanban avec l'IA"
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            close();
          }
        }}
      >
        <div className="kanban-ai-head">
          <h3>
            <SparklesIcon /> Générer un Kanban depuis du texte
          </h3>
          <button type="button" className="icon-btn" aria-label="Fermer" onClick={close}>
            <XIcon />
          </button>
        </div>
        {ready ? (
          <div className="kanban-ai-body">
            <p className="settings-note">
              Collez un brief, une liste de tâches ou un planning : l'IA propose des colonnes et des cartes, et place des
              dates de début/échéance quand le texte décrit un calendrier (elles alimentent le Gantt). Vous pourrez tout
              ajuster ensuite.
            </p>
            <textarea
              className="kanban-ai-input"
              rows={7}
              autoFocus
              disabled={running}
              value={text}
              placeholder="Ex. « Organiser le lancement du site : maquettes, rédiger les textes, intégration, tests, mise en ligne, communication… »"
              onChange={(e) => setText(e.target.value)}
            />
            {activeBoardId !== null ? <ModeChoice mode={mode} disabled={running} onChange={setMode} /> : null}
            {error !== null ? (
              <div className="ai-error" role="alert">
                {error}
              </div>
            ) : null}
            {running ? (
              <div className="kanban-ai-progress" role="status">
                Génération en cours… {received.length > 0 ? `${received.length} caractères reçus` : null}
              </div>
            ) : null}
            <div className="kanban-ai-actions">
              {running ? (
                <button type="button" className="ghost-btn" onClick={stop}>
                  Arrêter
                </button>
              ) : (
                <button type="button" className="primary-btn" disabled={!text.trim()} onClick={generate}>
                  <SparklesIcon /> Générer
                </button>
              )}
            </div>
          </div>
        ) : (
          <NotConfigured onOpenSettings={onOpenSettings} />
        )}
      </div>
    </div>
  );
}

function ModeChoice({ mode, disabled, onChange }: { mode: Mode; disabled: boolean; onChange: (mode: Mode) => void }) {
  return (
    <div className="kanban-ai-mode" role="radiogroup">
      <label>
        <input type="radio" name="kanban-ai-mode" checked={mode === "new"} disabled={disabled} onChange={() => onChange("new")} />
        {" Nouveau tableau"}
      </label>
      <label>
        <input type="radio" name="kanban-ai-mode" checked={mode === "append"} disabled={disabled} onChange={() => onChange("append")} />
        {" Ajouter au tableau courant"}
      </label>
    </div>
  );
}

function NotConfigured({ onOpenSettings }: Pick<BoardGenerationDialogProps, "onOpenSettings">) {
  return (
    <div className="kanban-ai-body">
      <p className="settings-note">
        L'assistant IA n'est pas configuré. Il est optionnel (modèle local ou clé personnelle) et se règle dans
        Réglages → Intelligence artificielle.
      </p>
      {onOpenSettings ? (
        <div className="kanban-ai-actions">
          <button type="button" className="primary-btn" onClick={() => onOpenSettings("ai")}>
            Ouvrir les réglages IA…
          </button>
        </div>
      ) : null}
    </div>
  );
}
