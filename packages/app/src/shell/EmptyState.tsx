import { AppIcon, Logo } from "../ui/brand";
import { keyHint } from "../ui/platform";

/** The notes layout with no note in the active tab (or one that was deleted). */
export function EmptyState({ onNewNote, onOpenPalette }: { onNewNote: () => void; onOpenPalette: () => void }) {
  return (
    <div className="empty-state">
      <div className="empty-card">
        <AppIcon app="notes" size={76} />
        <h1>
          <Logo variant="wordmark" size="sm" app="notes" />
        </h1>
        <p>Vos notes, en Markdown, chez vous.</p>
        <div className="empty-actions">
          <button type="button" className="primary-btn" onClick={onNewNote}>
            Nouvelle note <kbd>{keyHint("⌘N")}</kbd>
          </button>
          <button type="button" className="ghost-btn" onClick={onOpenPalette}>
            Palette de commandes <kbd>{keyHint("⌘K")}</kbd>
          </button>
        </div>
      </div>
    </div>
  );
}
