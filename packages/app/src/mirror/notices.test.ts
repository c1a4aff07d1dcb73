import { describe, expect, it } from "vitest";
import { hostReason } from "./notices";

describe("the host's reason, without what the notice already says", () => {
  it.each([
    ["the path the notice names", "Écriture impossible de « /home/ada/Documents/TolvarNotes/Projets/Plan.md » : permission refusée", "TolvarNotes/Projets/Plan.md", "permission refusée"],
    ["a parent folder: named below the mirror folder", "Création impossible du dossier « /home/ada/Documents/TolvarNotes/Projets » : système de fichiers en lecture seule", "TolvarNotes/Projets/Client", "système de fichiers en lecture seule (« Projets »)"],
    ["the mirror folder itself", "Lecture impossible du dossier « /home/ada/Documents/TolvarNotes » : permission refusée", "TolvarNotes/a.md", "permission refusée (« Documents/TolvarNotes »)"],
    ["a path outside the mirror folder: the reason alone", "Accès impossible à « /home/ada/Documents » : erreur d'entrée-sortie", "TolvarNotes/a.md", "erreur d'entrée-sortie"],
    ["another shape of message: absolute paths shortened", "EACCES: open '/home/ada/Documents/TolvarNotes/a.md'", "TolvarNotes/a.md", "EACCES: open 'a.md'"],
    ["no path at all: as it is", "disk full", "TolvarNotes/a.md", "disk full"],
    ["a sentence of the bridge: the notice sets the period", "Les arguments de la commande plugin:fs|write_text_file dépassent la taille permise (256 Mio).", "TolvarNotes/a.md", "Les arguments de la commande plugin:fs|write_text_file dépassent la taille permise (256 Mio)"],
    ["a path and a sentence", "Écriture impossible de « /home/ada/Documents/TolvarNotes/a.md » : les envois en cours dépassent la taille permise (288 Mio).", "TolvarNotes/a.md", "les envois en cours dépassent la taille permise (288 Mio)"],
    ["an ellipsis stays", "en attente...", "TolvarNotes/a.md", "en attente..."],
  ])("%s", (_, error, path, expected) => {
    expect(hostReason(error, path)).toBe(expected);
  });
});
