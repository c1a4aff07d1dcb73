import { useSaveState, type SaveState } from "../store";

const timeFormat = new Intl.DateTimeFormat("fr-FR", { hour: "2-digit", minute: "2-digit" });

export interface SavedIndicator {
  label: string;
  title: string;
}

/**
 * What the note view's indicator says. "Enregistré" only once every write of the workspace issued so far —
 * hence every write of the note's last edit — has committed; while some are on their way it says so, and
 * when the storage refuses them, or leaves them unanswered too long, it says the changes are not kept.
 */
export function savedIndicator(updatedAt: number, save: SaveState): SavedIndicator {
  // A failure text without a failed state: the storage stopped answering, the writes wait on.
  if (save.state === "failed" || save.failure)
    return { label: "Non enregistré", title: save.failure ?? "Les modifications ne sont pas enregistrées." };
  if (save.writing || save.state === "loading")
    return { label: "Enregistrement…", title: "Les dernières modifications sont en cours d'enregistrement sur cet appareil." };
  return { label: `Enregistré · ${timeFormat.format(new Date(updatedAt))}`, title: "Sauvegarde automatique continue (CRDT)" };
}

/** The note view's pill; re-renders alone as writes come and go. */
export function SavedIndicator({ updatedAt }: { updatedAt: number }) {
  const shown = savedIndicator(updatedAt, useSaveState());
  return (
    <span className="saved-indicator" title={shown.title}>
      {shown.label}
    </span>
  );
}
