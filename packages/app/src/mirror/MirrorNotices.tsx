import { useEffect, useState, useSyncExternalStore } from "react";
import { mirrorNoticeBoard, type NoticeBoard } from "./notices";
import "./mirrorNotices.css";

/** How many notices show at once; the rest are counted. */
const visible = 3;

/**
 * How long the notices stay open before they fold into one line (ms). None of them waits for an answer,
 * and open they cover what lies below them (a graph's zoom buttons, a third of a small window).
 */
export const foldAfterMs = 12_000;

/**
 * The mirror's notices, at the bottom of the window: open when one comes, folded into one line a while
 * later, until the user closes them or their condition clears.
 */
export function MirrorNotices({ board = mirrorNoticeBoard }: { board?: NoticeBoard }) {
  const notices = useSyncExternalStore(board.subscribe, board.current);
  // The notices as they were when they folded: a notice that comes or goes opens them again.
  const shownSet = notices.map((n) => n.key).join("\n");
  const [foldedSet, setFoldedSet] = useState<string | null>(null);
  useEffect(() => {
    if (shownSet === "") return;
    const timer = setTimeout(() => setFoldedSet(shownSet), foldAfterMs);
    return () => clearTimeout(timer);
  }, [shownSet]);
  if (notices.length === 0) return null;
  const folded = foldedSet === shownSet;
  const more = notices.length - visible;
  return (
    <div className="mirror-notices" role="status" aria-live="polite" aria-label="Dossier Markdown">
      {folded ? (
        <div className="mirror-notice mirror-notice-folded">
          <span className="mirror-notice-summary">Dossier Markdown : {notices.length} avis</span>
          <button type="button" className="mirror-notice-open" onClick={() => setFoldedSet(null)}>
            Afficher
          </button>
          <button type="button" className="mirror-notice-close" aria-label="Tout fermer" onClick={() => board.dismiss(null)}>
            ×
          </button>
        </div>
      ) : null}
      <div className="mirror-notice-list" hidden={folded}>
        {notices.slice(-visible).map((n) => (
          <div key={n.key} className="mirror-notice">
            <span className="mirror-notice-text">{n.text}</span>
            <button type="button" className="mirror-notice-close" aria-label="Fermer" onClick={() => board.dismiss(n.key)}>
              ×
            </button>
          </div>
        ))}
        {more > 0 ? (
          <div className="mirror-notice mirror-notice-more">
            <span className="mirror-notice-text">{more === 1 ? "Et 1 autre avis." : `Et ${more} autres avis.`}</span>
            <button type="button" className="mirror-notice-close" onClick={() => board.dismiss(null)}>
              Tout fermer
            </button>
          </div>
        ) : null}
      </div>
    </div>
  );
}
