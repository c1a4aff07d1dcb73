const fence = "`".repeat(3);

/** The system text of every writing-assistant request: answer with the rewritten text alone. */
export const assistantSystemPrompt =
  "Tu es l'assistant d'écriture d'Tolvar Notes, une application de prise de notes en Markdown. On te fournit une consigne puis un texte. Applique la consigne au texte. Réponds UNIQUEMENT avec le texte résultat, en Markdown, dans la même langue que le texte (sauf consigne contraire), sans préambule, sans commentaire et sans l'entourer de guillemets ou de " +
  fence +
  ".";

export const dictationSummaryPrompt =
  "Voici une dictée vocale transcrite, potentiellement brouillonne. Produis un résumé clair et structuré en Markdown (titres/puces si utile), en corrigeant les scories de langage parlé.";

export interface AssistantPreset {
  label: string;
  instruction: string;
}

export const assistantPresets: readonly AssistantPreset[] = [
  { label: "Reformuler", instruction: "Reformule ce texte pour le rendre plus clair et plus fluide, sans en changer le sens." },
  { label: "Corriger", instruction: "Corrige l'orthographe, la grammaire et la ponctuation de ce texte, sans le reformuler ni changer son style." },
  { label: "Résumer", instruction: "Résume ce texte de façon concise (liste à puces si pertinent)." },
  { label: "Développer", instruction: "Développe et enrichis ce texte en gardant son ton." },
  { label: "Traduire en anglais", instruction: "Traduis ce texte en anglais." },
];

/** The user message: the instruction, then the text as it stands (its own blank lines matter). */
export function assistantPrompt(instruction: string, text: string): string {
  return `${instruction.trim()}\n\nTexte :\n\n${text}`;
}

/** The target pill: how much of the note the instruction applies to. */
export function targetLabel(target: { kind: "note" | "selection"; from: number; to: number }): string {
  if (target.kind === "note") return "Note entière";
  const n = target.to - target.from;
  return `Sélection · ${n} caractère${n > 1 ? "s" : ""}`;
}

/** Shown when the note was deleted (on another device) while the panel was open. */
export function noteDeletedMessage(hasAnswer: boolean): string {
  const base = "Cette note a été supprimée entre-temps (autre appareil ou autre fenêtre) : la réponse ne peut plus y être insérée.";
  return hasAnswer ? `${base} Copiez-la pour la garder.` : base;
}
