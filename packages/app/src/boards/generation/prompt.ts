import { todayIso } from "../dates";

/** Built at each call: the dates the model places count from today. */
export function boardGenerationPrompt(): string {
  return [
    "Tu convertis un texte brut (notes, cahier des charges, liste de tâches, planning…) en tableau Kanban.",
    "Réponds UNIQUEMENT avec un objet JSON valide, sans aucun texte autour, sans balises Markdown, sans ```.",
    "Schéma EXACT :",
    `{"name": string, "columns": [{"title": string, "color": string, "cards": [{"title": string, "content": string, "start": string, "due": string}]}]}`,
    "Contraintes :",
    `- "color" ∈ {"gris","bleu","violet","vert","jaune","rouge","cyan",""} (une couleur cohérente par colonne, "" si aucune).`,
    "- 3 à 6 colonnes : étapes/statuts (ex. « À faire », « En cours », « Terminé ») ou catégories logiques selon le texte.",
    `- Cartes courtes ; "title" concis. "content" : bref, éventuellement des sous-tâches Markdown « - [ ] » ; sinon "".`,
    `- DATES — important : la date d'aujourd'hui est ${todayIso()}. Quand le texte décrit un projet, un planning ou une séquence d'étapes, ATTRIBUE des dates réalistes aux cartes : "start" (début) et "due" (échéance) au format STRICT "YYYY-MM-DD". Séquence les tâches dans le temps à partir d'aujourd'hui (durées plausibles, étapes qui s'enchaînent, dépendances logiques). Si une carte n'a pas de sens temporel, mets "start":"" et "due":"".`,
    "- Réponds dans la langue du texte fourni.",
  ].join("\n");
}
