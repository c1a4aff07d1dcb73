import { getNoteContent, getNoteText, setNoteContent } from "../../store";
import { confirmDialog } from "../../ui/dialogs";
import { captureSnapshot } from "../../history/historyDb";

/**
 * Puts an earlier text back into the note. The text it replaces is saved first, even when it equals the
 * newest snapshot, so a restore can itself be undone from the history. When that save fails the user is
 * asked before the current text is replaced for good. Answers whether the note now holds `content`.
 */
export async function restoreSnapshot(noteId: string, content: string): Promise<boolean> {
  // A note deleted meanwhile has nothing to replace, and its "" must not become a version.
  if (getNoteText(noteId) === null) return true;
  const current = getNoteContent(noteId);
  const outcome = await captureSnapshot(noteId, current, true);
  if (outcome === "failed" && current.trim() !== "" && current !== content) {
    const replace = await confirmDialog({
      title: "Restaurer sans sauvegarde ?",
      message:
        "Le texte actuel n'a pas pu être enregistré dans l'historique. Si vous restaurez cette version, il sera remplacé et ne pourra pas être récupéré.",
      confirmLabel: "Restaurer quand même",
      danger: true,
    });
    if (!replace) return false;
  }
  setNoteContent(noteId, content);
  return true;
}
