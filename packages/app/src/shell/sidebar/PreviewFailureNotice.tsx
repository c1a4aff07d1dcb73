import { useSyncExternalStore } from "react";
import { dismissPreviewWriteFailure, previewWriteFailure, subscribePreviewWriteFailure } from "../../store";

/** Says, until closed or a copy is stored again, that the next start's list could not be kept. */
export function PreviewFailureNotice() {
  const text = useSyncExternalStore(subscribePreviewWriteFailure, previewWriteFailure);
  if (!text) return null;
  return (
    <div className="sidebar-notice" role="status">
      <span className="sidebar-notice-text">{text}</span>
      <button type="button" className="sidebar-notice-close" aria-label="Fermer" onClick={dismissPreviewWriteFailure}>
        ×
      </button>
    </div>
  );
}
