import { EditorState } from "@codemirror/state";
import "./searchPanel.css";

/** The search panel and "go to line" prompt of the editor library, in French. */
export const frenchSearchPhrases = EditorState.phrases.of({
  Find: "Rechercher",
  Replace: "Remplacer",
  next: "Suivant",
  previous: "Précédent",
  all: "Tout",
  "match case": "Respecter la casse",
  regexp: "Expression régulière",
  "by word": "Mot entier",
  replace: "Remplacer",
  "replace all": "Tout remplacer",
  close: "Fermer",
  "current match": "occurrence actuelle",
  "replaced $ matches": "$ occurrences remplacées",
  "replaced match on line $": "occurrence remplacée à la ligne $",
  "on line": "à la ligne",
  "Go to line": "Aller à la ligne",
  go: "Aller",
});
