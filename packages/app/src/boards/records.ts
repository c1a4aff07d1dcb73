/**
 * Plain shapes of the boards, as views receive them. The records themselves are nested shared maps and
 * lists under the workspace document's "boards" map; nothing outside the board operations holds them.
 */

/** A key of the colour table; the empty key means no colour. */
export type BoardColorKey = "" | "gris" | "bleu" | "violet" | "vert" | "jaune" | "rouge" | "cyan";

export interface CardLabel {
  /** A label colour: a key of the colour table other than the empty key. */
  color: string;
  /** Free text, may be empty. */
  text: string;
}

export interface CardSnapshot {
  id: string;
  title: string;
  /** Markdown; its task-list lines are the card's sub-tasks. */
  content: string;
  done: boolean;
  labels: CardLabel[];
  /** Local calendar date "YYYY-MM-DD", or empty. */
  start: string;
  due: string;
  /** A linked note's id, or empty. */
  noteId: string;
}

export interface ColumnSnapshot {
  id: string;
  title: string;
  color: string;
  cards: CardSnapshot[];
}

export interface BoardSnapshot {
  id: string;
  name: string;
  createdAt: number;
  columns: ColumnSnapshot[];
}

export interface BoardSummary {
  id: string;
  name: string;
  createdAt: number;
}

/** The card fields a caller may set at creation or patch later. */
export type CardFields = Partial<Pick<CardSnapshot, "done" | "labels" | "start" | "due" | "noteId">>;
export type CardPatch = Partial<Omit<CardSnapshot, "id">>;

/** A board description, as the assistant's generation produces it. */
export interface BoardSpec {
  name: string;
  columns: ColumnSpec[];
}
export interface ColumnSpec {
  title: string;
  color: string;
  cards: CardSpec[];
}
export interface CardSpec {
  title: string;
  content: string;
  start: string;
  due: string;
}
