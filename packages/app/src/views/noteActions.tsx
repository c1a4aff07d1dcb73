import { folderBreadcrumb, type FolderRecord, type NoteRecord } from "../store";
import type { ContextMenuItem } from "../ui/ContextMenu";
import {
  ArchiveIcon, DownloadIcon, FolderInputIcon, HistoryIcon, PrinterIcon, SquareKanbanIcon, Trash2Icon,
} from "../ui/icons";

/** The menu offers the root and the first seven folders by name, no more. */
export const moveRowLimit = 8;

export interface MoveTarget {
  label: string;
  folderId: string | null;
}

/** "Racine", then each folder by its full path, cut to the menu's eight rows. */
export function moveTargets(folders: FolderRecord[]): MoveTarget[] {
  const rows: MoveTarget[] = [{ label: "Racine", folderId: null }];
  for (const f of folders) rows.push({ label: folderBreadcrumb(f.id).join(" / "), folderId: f.id });
  return rows.slice(0, moveRowLimit);
}

export interface NoteActionHandlers {
  exportMarkdown: () => void;
  move: (folderId: string | null) => void;
  toggleArchived: () => void;
  remove: () => void;
  /** Entries whose features are optional: each shows only when its handler is given. */
  openHistory?: () => void;
  sendToBoard?: () => void;
  exportPdf?: () => void;
  /** While a PDF export runs: its progress, shown in place of the entry, which then takes no click. */
  exportPdfBusy?: string;
}

const separator: ContextMenuItem = { label: "", separator: true };

/** The note view's "Plus d'actions" menu, built each time it opens. */
export function noteActionsMenu(note: NoteRecord, folders: FolderRecord[], h: NoteActionHandlers): ContextMenuItem[] {
  const items: ContextMenuItem[] = [];
  if (h.openHistory) items.push({ label: "Historique des versions…", icon: <HistoryIcon />, onClick: h.openHistory });
  if (h.sendToBoard) items.push({ label: "Envoyer vers un Kanban…", icon: <SquareKanbanIcon />, onClick: h.sendToBoard });
  if (items.length > 0) items.push(separator);
  if (h.exportPdf) {
    items.push(
      h.exportPdfBusy
        ? { label: h.exportPdfBusy, icon: <PrinterIcon /> }
        : { label: "Exporter en PDF", icon: <PrinterIcon />, onClick: h.exportPdf },
    );
  }
  items.push({ label: "Exporter en .md", icon: <DownloadIcon />, onClick: h.exportMarkdown });
  items.push(separator);
  if (folders.length > 0) items.push({ label: "Déplacer vers…" });
  for (const target of moveTargets(folders)) {
    items.push({ label: target.label, icon: <FolderInputIcon />, onClick: () => h.move(target.folderId) });
  }
  items.push(separator);
  items.push({ label: note.archived ? "Désarchiver" : "Archiver", icon: <ArchiveIcon />, onClick: h.toggleArchived });
  items.push({ label: "Supprimer définitivement", icon: <Trash2Icon />, danger: true, onClick: h.remove });
  return items;
}
