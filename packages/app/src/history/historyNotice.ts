import { alertDialog } from "../ui/dialogs";

/** What the history failed to do on this device. */
export type HistoryFailure = "capture" | "delete";

const messages: Record<HistoryFailure, string> = {
  capture:
    "Les versions de vos notes ne peuvent pas être enregistrées dans l'historique : le stockage local de cet appareil est indisponible ou plein.",
  delete:
    "L'historique d'une note supprimée n'a pas pu être effacé de cet appareil : le stockage local est indisponible.",
};

const told = new Set<HistoryFailure>();

/** Tells the user once per page and kind: a storage that fails once usually fails on every later try. */
export function reportHistoryFailure(kind: HistoryFailure): void {
  if (told.has(kind)) return;
  told.add(kind);
  void alertDialog({ title: "Historique des versions", message: messages[kind] });
}
