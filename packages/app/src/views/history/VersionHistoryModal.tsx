import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import { noteExcerpt } from "../../markdown";
import { getNote, useWorkspaceVersion } from "../../store";
import { HistoryIcon, XIcon } from "../../ui/icons";
import { useReturnFocus } from "../../ui/useReturnFocus";
import { loadSnapshots, type VersionSnapshot } from "../../history/historyDb";
import { restoreSnapshot } from "./restore";
import "./history.css";
import { shownTitle } from "../../ui/noteTitle";

export interface VersionHistoryModalProps {
  noteId: string;
  onClose: () => void;
  /** After a version was put back (the dialog closing): where the keys go next, the restored text. */
  onRestored?: () => void;
}

/** The preview shows this much of a snapshot: enough to recognise it, cheap to lay out. */
export const previewLimit = 5000;

export function previewText(content: string): string {
  if (content === "") return "(vide)";
  if (content.length <= previewLimit) return content;
  // Never end on half of a character written as a surrogate pair.
  const high = content.charCodeAt(previewLimit - 1);
  return content.slice(0, high >= 0xd800 && high <= 0xdbff ? previewLimit - 1 : previewLimit);
}

const whenFormat = (ts: number) => new Date(ts).toLocaleString("fr-FR");

/** The note's earlier texts, newest first, with a preview of the chosen one and its restore button. */
export function VersionHistoryModal({ noteId, onClose, onRestored }: VersionHistoryModalProps) {
  useWorkspaceVersion(); // the heading follows a retitled or deleted note
  const [snapshots, setSnapshots] = useState<VersionSnapshot[] | null>(null);
  const [unreadable, setUnreadable] = useState(false);
  const [selectedKey, setSelectedKey] = useState<number | null>(null);
  const [restoring, setRestoring] = useState(false);
  const closeRef = useRef<HTMLButtonElement>(null);
  const backdropRef = useRef<HTMLDivElement>(null);
  useReturnFocus(backdropRef);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    setSnapshots(null);
    setSelectedKey(null);
    setUnreadable(false);
    void loadSnapshots(noteId).then((loaded) => {
      if (!current) return; // another note was asked for meanwhile
      const list = loaded ?? [];
      setUnreadable(loaded === null);
      setSnapshots(list);
      setSelectedKey(list.length > 0 ? list[0].key : null);
    });
    return () => {
      current = false;
    };
  }, [noteId]);

  useEffect(() => closeRef.current?.focus(), []);

  const title = shownTitle(getNote(noteId)?.title);
  const selected = snapshots?.find((s) => s.key === selectedKey) ?? null;

  const restore = async () => {
    if (!selected || restoring) return;
    setRestoring(true);
    const done = await restoreSnapshot(noteId, selected.content);
    if (!live.current) return;
    setRestoring(false);
    if (!done) return;
    onClose();
    onRestored?.();
  };

  const onBackdropPress = (e: MouseEvent) => {
    if (e.target === e.currentTarget) onClose();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.stopPropagation();
    e.preventDefault();
    onClose();
  };

  let list;
  if (snapshots === null) list = <li className="history-empty">Chargement…</li>;
  else if (unreadable) {
    list = (
      <li className="history-empty" role="alert">
        L'historique n'a pas pu être lu : le stockage local de cet appareil est indisponible.
      </li>
    );
  } else if (snapshots.length === 0) {
    list = (
      <li className="history-empty">
        Aucune version pour l'instant. Les versions sont capturées automatiquement pendant l'édition (toutes les minutes
        environ).
      </li>
    );
  } else {
    list = snapshots.map((s) => (
      <li key={s.key}>
        <button
          type="button"
          className={s.key === selectedKey ? "history-item active" : "history-item"}
          aria-pressed={s.key === selectedKey}
          onClick={() => setSelectedKey(s.key)}
        >
          <span className="history-when">{whenFormat(s.ts)}</span>
          <span className="history-prev">{noteExcerpt(s.content, 60)}</span>
        </button>
      </li>
    ));
  }

  return createPortal(
    <div ref={backdropRef} className="modal-backdrop" onMouseDown={onBackdropPress} onKeyDown={onKeyDown}>
      <div className="history-modal" role="dialog" aria-modal="true" aria-label="Historique des versions">
        <div className="history-head">
          <h2>
            <HistoryIcon />
            {` Historique — ${title}`}
          </h2>
          <button ref={closeRef} type="button" className="icon-btn" aria-label="Fermer" onClick={onClose}>
            <XIcon />
          </button>
        </div>
        <div className="history-body">
          <ul className="history-list">{list}</ul>
          <div className="history-preview">
            {selected ? (
              <>
                <pre>{previewText(selected.content)}</pre>
                <div className="history-actions">
                  <button type="button" className="primary-btn" disabled={restoring} onClick={() => void restore()}>
                    Restaurer cette version
                  </button>
                </div>
              </>
            ) : (
              <div className="history-empty">Sélectionnez une version à gauche.</div>
            )}
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
