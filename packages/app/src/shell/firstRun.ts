import { mirrorFilesKey } from "../mirror/records";
import { recordsInDatabase } from "../mirror/recordStorage";
import { createFolder, createNote, getNoteContent, listFolders, listNotes, recordsNameNotes, whenStoreJudged, type NoteRecord } from "../store";

/** The content a new workspace starts with, and the templates folder built on it. */

export const templatesFolderName = "Modèles";

const lines = (...l: string[]) => l.join("\n") + "\n";

export const meetingTemplateText = lines(
  "# Réunion — {date}",
  "",
  "**Participants :**",
  "**Objectif :**",
  "",
  "## Ordre du jour",
  "",
  "1.",
  "",
  "## Décisions",
  "",
  "-",
  "",
  "## Actions",
  "",
  "- [ ]",
  "",
  "#réunion",
);

export const guideNoteText = lines(
  "# Guide d'Tolvar Notes",
  "",
  "Cette note est liée depuis [[Bienvenue dans Tolvar Notes]] : le panneau de droite affiche ce **lien entrant** (backlink).",
  "",
  "## Blocs pris en charge",
  "",
  "Titres, listes, cases à cocher, citations, séparateurs, images par URL, et tableaux :",
  "",
  "| Fonction | Raccourci |",
  "| --- | --- |",
  "| Palette de commandes | ⌘K |",
  "| Nouvelle note | ⌘N |",
  "| Mode d'affichage | ⌘E |",
  "| Gras / Italique | ⌘B / ⌘I |",
  "| Barre latérale | ⌘\\\\ |",
  "",
  "```js",
  "// Les blocs de code sont colorés",
  "const tolvar = { localFirst: true, format: 'markdown' }",
  "```",
  "",
  "## Synchronisation",
  "",
  "Déployez le conteneur Docker du dossier `server/` puis renseignez son adresse dans **Réglages → Synchronisation**. Le CRDT fusionne les modifications sans conflit, même hors ligne. #aide/sync",
);

export const welcomeNoteText = lines(
  "# Bienvenue dans Tolvar Notes",
  "",
  "Tolvar Notes est votre espace de notes **local-first** : tout est stocké sur votre appareil, en Markdown, sans compte. La synchronisation entre appareils est optionnelle, via votre propre serveur.",
  "",
  "## L'essentiel en 30 secondes",
  "",
  "- Écrivez en **Markdown** : le style s'applique pendant la frappe",
  "- Reliez vos idées avec des liens bidirectionnels : [[Guide d'Tolvar Notes]]",
  "- Organisez avec des tags hiérarchiques : #aide/démarrage",
  "- Ouvrez la palette de commandes avec `⌘K` — tout est à portée de clavier",
  "- Basculez entre édition, scindé et lecture avec `⌘E`",
  "",
  "## À essayer",
  "",
  "- [ ] Créer une note avec `⌘N`",
  "- [ ] Taper `[[` pour lier une note existante",
  "- [ ] Cliquer sur un #tag pour filtrer",
  "- [ ] Ouvrir la vue graphe (icône en bas de la barre latérale)",
  "- [ ] Essayer le thème clair",
  "",
  "> Vos notes sont sauvegardées en continu — l'indicateur « Enregistré » en haut le confirme.",
);

/** Seeds a workspace that holds no note at all (archived ones count); answers the welcome note's id. */
export function seedFirstRun(): string | null {
  if (listNotes().length > 0) return null;
  const folderId = createFolder(templatesFolderName, null);
  createNote({ title: "Réunion", content: meetingTemplateText, folderId });
  createNote({ title: "Guide d'Tolvar Notes", content: guideNoteText, folderId: null });
  return createNote({ title: "Bienvenue dans Tolvar Notes", content: welcomeNoteText, folderId: null });
}

let seeding: Promise<string | null> | null = null;

/**
 * Whether the Markdown folder's records, as the last session left them, name notes: in local storage,
 * or moved to their own database once they outgrew it.
 */
function mirrorKnewNotes(): boolean {
  try {
    const storage = globalThis.localStorage ?? null;
    return recordsNameNotes(storage?.getItem(mirrorFilesKey) ?? null) || recordsInDatabase(storage);
  } catch {
    return false;
  }
}
// Read at load, before this session's first pass rewrites them.
const mirrorNotesAtLoad = mirrorKnewNotes();

/**
 * Seeds the first run (see `seedFirstRun`) as soon as what the workspace holds is known: on a first
 * start that is before the new database is even open, so the first frame already lists the notes. A
 * workspace that existed and did not load (a damaged database) is never seeded over: its recovery says
 * what happened instead. Answers the welcome note's id, or null; the same answer to every caller.
 */
export function seedWhenKnown(): Promise<string | null> {
  seeding ??= whenStoreJudged(mirrorNotesAtLoad).then((verdict) => (verdict === "damaged" ? null : seedFirstRun()));
  return seeding;
}

/** Today in the French short form, as 14/12/2026. */
export function frenchShortDate(date: Date = new Date()): string {
  return date.toLocaleDateString("fr-FR");
}

/** The live notes directly inside the first folder named exactly "Modèles". */
export function listTemplates(): NoteRecord[] {
  const folder = listFolders().find((f) => f.name === templatesFolderName);
  if (!folder) return [];
  return listNotes().filter((n) => n.folderId === folder.id && !n.archived);
}

/** A dated copy of a template at the root; answers the new note's id. */
export function createFromTemplate(template: NoteRecord, date: Date = new Date()): string {
  const day = frenchShortDate(date);
  const text = getNoteContent(template.id).split("{date}").join(day);
  return createNote({ title: `${template.title} — ${day}`, content: text, folderId: null });
}
