import { useSyncExternalStore } from "react";
import {
  dismissStoreRecoveryNotice,
  getStoreRecoveryNotice,
  listNotes,
  subscribeStoreRecoveryNotice,
  useWorkspaceVersion,
  type StoreRecoveryNotice as Notice,
} from "../store";
import { isDesktop } from "../ui/platform";
import "./storeRecoveryNotice.css";

function notesText(n: number): string {
  return n === 1 ? "1 note" : `${n} notes`;
}

/** The notice's lines, in French: what happened, where the damaged files are, what came back. */
export function storeRecoveryLines(notice: Notice, notesBack: number, desktop: boolean): string[] {
  const why = notice.reason ? ` (${notice.reason})` : "";
  const lines = [
    `L'espace de travail enregistré sur cet appareil n'a pas pu être lu${why} : il a été recréé, sans y remettre les notes de bienvenue.`,
  ];
  if (notice.pending) lines.push("Mise de côté des fichiers endommagés…");
  else if (notice.folder) lines.push(`Les fichiers endommagés sont conservés dans « ${notice.folder} ».`);
  else if (notice.failure) lines.push(`Les fichiers endommagés n'ont pas pu être mis de côté : ${notice.failure}`);
  if (desktop) {
    lines.push(
      notesBack === 0
        ? "Rien n'a encore été repris du dossier Markdown."
        : `Repris du dossier Markdown : ${notesText(notesBack)}.`,
    );
  }
  lines.push("Ce qui n'était que dans ce stockage (tableaux, historique des versions des notes, icônes, épingles, favoris) n'a pas pu être repris.");
  return lines;
}

/** Says, until closed, that the stored workspace was damaged and what became of it. */
export function StoreRecoveryNotice() {
  const notice = useSyncExternalStore(subscribeStoreRecoveryNotice, getStoreRecoveryNotice);
  useWorkspaceVersion(); // the count of notes back from the folder follows the mirror's imports
  if (!notice) return null;
  const lines = storeRecoveryLines(notice, listNotes().length, isDesktop);
  return (
    <div className="store-recovery" role="alert" aria-label="Stockage local endommagé">
      <p className="store-recovery-title">Stockage local endommagé</p>
      {lines.map((line) => (
        <p key={line} className="store-recovery-line">
          {line}
        </p>
      ))}
      <button type="button" className="ghost-btn" onClick={dismissStoreRecoveryNotice}>
        Fermer
      </button>
    </div>
  );
}
