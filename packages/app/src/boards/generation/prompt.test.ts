import { afterEach, expect, test, vi } from "vitest";
import { boardGenerationPrompt } from "./prompt";

afterEach(() => vi.useRealTimers());

const expectedLines = (today: string) => [
  "Tu convertis un texte brut (notes, cahier des charges, liste de tâches, planning…) en tableau Kanban.",
  "Réponds UNIQUEMENT avec un objet JSON valide, sans aucun texte autour, sans balises Markdown, sans ```.",
  "Schéma EXACT :",
  '{"name": string, "columns": [{"title": string, "color": string, "cards": [{"title": string, "content": string, "start": string, "due": string}]}]}',
  "Contraintes :",
  '- "color" ∈ {"gris","bleu","violet","vert","jaune","rouge","cyan",""} (une couleur cohérente par colonne, "" si aucune).',
  "- 3 à 6 colonnes : étapes/statuts (ex. « À faire », « En cours », « Terminé ») ou catégories logiques selon le texte.",
  '- Cartes courtes ; "title" concis. "content" : bref, éventuellement des sous-tâches Markdown « - [ ] » ; sinon "".',
  "- DATES — important : la date d'aujourd'hui est " +
    today +
    '. Quand le texte décrit un projet, un planning ou une séquence d\'étapes, ATTRIBUE des dates réalistes aux cartes : "start" (début) et "due" (échéance) au format STRICT "YYYY-MM-DD". Séquence les tâches dans le temps à partir d\'aujourd\'hui (durées plausibles, étapes qui s\'enchaînent, dépendances logiques). Si une carte n\'a pas de sens temporel, mets "start":"" et "due":"".',
  "- Réponds dans la langue du texte fourni.",
];

test("the system text, line by line, holds the local date of the day it is built", () => {
  // Late evening: a UTC date would already be the next day east of Greenwich, or still the previous one west.
  vi.useFakeTimers({ now: new Date(2025, 2, 9, 23, 30) });
  expect(boardGenerationPrompt().split("\n")).toEqual(expectedLines("2025-03-09"));
  vi.setSystemTime(new Date(2025, 2, 10, 0, 5));
  expect(boardGenerationPrompt()).toBe(expectedLines("2025-03-10").join("\n"));
});
