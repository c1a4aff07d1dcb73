import { addDays, todayIso } from "../dates";

/**
 * What one generated board may hold. An answer is written to the workspace in one transaction and then
 * replicated to every device, so a runaway reply (thousands of cards, pages of text per card) is refused
 * whole, with a message saying which limit it went past, rather than stored.
 */
export const specBounds = {
  columns: 12,
  cardsPerColumn: 100,
  nameLength: 120,
  columnTitleLength: 120,
  cardTitleLength: 200,
  cardContentLength: 4000,
} as const;

/** Dates a plan can sensibly hold: from ten years back to twenty years ahead of today. */
export const pastYears = 10;
export const futureYears = 20;

const prefix = "Réponse IA hors limites : ";

/** A text cut for quoting in a message, so the message itself stays short. */
function quote(text: string): string {
  const short = text.length > 40 ? `${text.slice(0, 40)}…` : text;
  return `« ${short} »`;
}

export const boundMessages = {
  columns: (n: number) => `${prefix}${n} colonnes, ${specBounds.columns} au plus.`,
  cards: (column: string, n: number) =>
    `${prefix}la colonne ${quote(column)} compte ${n} cartes, ${specBounds.cardsPerColumn} au plus.`,
  name: () => `${prefix}le nom du tableau dépasse ${specBounds.nameLength} caractères.`,
  columnTitle: (column: string) =>
    `${prefix}le titre de la colonne ${quote(column)} dépasse ${specBounds.columnTitleLength} caractères.`,
  cardTitle: (title: string) => `${prefix}le titre de la carte ${quote(title)} dépasse ${specBounds.cardTitleLength} caractères.`,
  cardContent: (title: string) =>
    `${prefix}le contenu de la carte ${quote(title)} dépasse ${specBounds.cardContentLength} caractères.`,
};

/** The first and last dates accepted, as calendar texts that compare as text. */
export function saneDateRange(today = todayIso()): { min: string; max: string } {
  const year = Number(today.slice(0, 4));
  return { min: `${String(year - pastYears).padStart(4, "0")}-01-01`, max: addDays(`${year + futureYears}-01-01`, -1) };
}
