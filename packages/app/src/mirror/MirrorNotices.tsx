import { useSyncExternalStore } from "react";
import { mirrorNoticeBoard, type NoticeBoard } from "./notices";
import "./mirrorNotices.css";

/** How many notices show at once; the rest are counted. */
const visible = 3;

/** The mirror's notices, at the bottom of the window until the user closes them. */
export function MirrorNotices({ board = mirrorNoticeBoard }: { board?: NoticeBoard }) {
  const notices = useSyncExternalStore(board.subscribe, board.current);
  if (notices.length === 0) return null;
  const more = notices.length - visible;
  return (
    <div className="mirror-notices" role="status" aria-live="polite" aria-label="Dossier Markdown">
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
  );
}
