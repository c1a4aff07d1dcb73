import { getBoard, listBoards } from "./model";
import type { CardSnapshot, ColumnSnapshot } from "./records";
import { isDueSoon, isOverdue } from "./dates";

export interface CardStats {
  total: number;
  done: number;
  overdue: number;
  soon: number;
  /** Open cards that are not overdue, the due-soon ones included. */
  active: number;
}

export interface ColumnStat {
  title: string;
  color: string;
  count: number;
}

export interface BoardCardRef {
  boardId: string;
  boardName: string;
  colId: string;
  card: CardSnapshot;
}

/** Each card counts in one class at most: done, else overdue, else due soon. */
export function cardStats(cards: CardSnapshot[]): CardStats {
  const s = { total: 0, done: 0, overdue: 0, soon: 0, active: 0 };
  for (const card of cards) {
    s.total++;
    if (card.done) s.done++;
    else if (isOverdue(card.due, false)) s.overdue++;
    else if (isDueSoon(card.due, false)) s.soon++;
  }
  s.active = s.total - s.done - s.overdue;
  return s;
}

export function columnStats(columns: ColumnSnapshot[]): ColumnStat[] {
  return columns.map((c) => ({ title: c.title, color: c.color, count: c.cards.length }));
}

export function allCards(columns: ColumnSnapshot[]): CardSnapshot[] {
  return columns.flatMap((c) => c.cards);
}

/** Boards oldest first, then column by column, top to bottom. */
export function allBoardCards(): BoardCardRef[] {
  const out: BoardCardRef[] = [];
  for (const summary of listBoards()) {
    const board = getBoard(summary.id);
    if (!board) continue;
    for (const col of board.columns) {
      for (const card of col.cards) out.push({ boardId: board.id, boardName: board.name, colId: col.id, card });
    }
  }
  return out;
}

export function boardsStats(): CardStats {
  return cardStats(allBoardCards().map((r) => r.card));
}

/** Open cards with a due date, earliest first (overdue ones lead); equal dates keep the walk's order. */
export function upcomingDueCards(n = 8): BoardCardRef[] {
  return allBoardCards()
    .filter((r) => r.card.due !== "" && !r.card.done)
    .sort((a, b) => (a.card.due < b.card.due ? -1 : a.card.due > b.card.due ? 1 : 0))
    .slice(0, n);
}
