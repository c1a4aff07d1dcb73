import * as Y from "yjs";
import { indexKey } from "./orderKeys";

/**
 * How a stored board reads. Column and card records are written once and then only have fields set:
 * a card's column and rank are its `place` field, a column's rank its `order` field, and a deleted
 * item keeps its record with `deleted` set. A column's deletion does not delete its cards outright: it
 * marks each with the place it held then (`deletedAtKey`), and a card is gone while it still has
 * that place; a card moved away on another device before that device saw the deletion has a new place
 * and lives on there. So a move made on one device and an edit (a tick, a date,
 * a card added to a moved column) made on another at the same time touch different fields and both
 * survive, and two devices moving one item at once leave one item, where the last move put it.
 *
 * Physically the records stay where they were first written: columns in the board's `columns` list,
 * cards in the `cards` list of the column they were created in (wherever they have moved since).
 * Boards written by earlier versions have the same shape without these fields: a card without a
 * `place` is in the column that holds it, ranked by its index there, and a column without an `order`
 * is ranked by its index. Those versions moved items by copying them, so concurrent moves could leave
 * two records with one id; they read as one item (the first record found), and writes go to every
 * record of the id so that the copies never drift apart again. Reading writes nothing, so two devices
 * opening such a board at once cannot disagree on it.
 */

export type Rec = Y.Map<unknown>;

export interface Place {
  columnId: string;
  order: string;
}

export interface CardEntry {
  id: string;
  /** Every record of this id, the one read first. */
  records: Rec[];
  columnId: string;
  order: string;
}

export interface ColumnEntry {
  id: string;
  records: Rec[];
  order: string;
  deleted: boolean;
  /** The list new cards of this column are written into. */
  cardList: Y.Array<Rec> | null;
  cards: CardEntry[];
}

export interface BoardLayout {
  /** The columns shown, left to right, each with its cards top to bottom. */
  columns: ColumnEntry[];
  cards: Map<string, CardEntry>;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export function listOf(rec: Rec, key: "columns" | "cards"): Y.Array<Rec> | null {
  const list = rec.get(key);
  return list instanceof Y.Array ? (list as Y.Array<Rec>) : null;
}

const recordsOf = (list: Y.Array<Rec> | null): Rec[] => (list?.toArray() ?? []).filter((r): r is Rec => r instanceof Y.Map);

export function placeOf(card: Rec): Place | null {
  const value = card.get("place") as Partial<Place> | undefined;
  if (!value || typeof value !== "object") return null;
  const { columnId, order } = value;
  return typeof columnId === "string" && typeof order === "string" && order !== "" ? { columnId, order } : null;
}

/**
 * The field that says a column's deletion covered the card at `place`. One field per place, not one
 * shared field: two devices deleting the two columns a card was in on each give two marks, and neither
 * overwrites the other.
 */
export const deletedAtKey = (place: Place): string => `deletedAt:${place.columnId}:${place.order}`;

const byOrder = (a: { order: string; id: string }, b: { order: string; id: string }) =>
  a.order < b.order ? -1 : a.order > b.order ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0;

export function readBoard(board: Rec): BoardLayout {
  const columns = new Map<string, ColumnEntry>();
  const found = new Map<string, { records: Rec[]; holder: string; index: number }>();
  recordsOf(listOf(board, "columns")).forEach((column, ci) => {
    const id = text(column.get("id"));
    const known = columns.get(id);
    if (known) known.records.push(column);
    else {
      const order = text(column.get("order")) || indexKey(ci);
      columns.set(id, { id, records: [column], order, deleted: false, cardList: listOf(column, "cards"), cards: [] });
    }
    recordsOf(listOf(column, "cards")).forEach((card, index) => {
      const cardId = text(card.get("id"));
      const seen = found.get(cardId);
      if (seen) seen.records.push(card);
      else found.set(cardId, { records: [card], holder: id, index });
    });
  });
  for (const column of columns.values()) column.deleted = column.records.some((r) => r.get("deleted") === true);

  const cards = new Map<string, CardEntry>();
  for (const [id, { records, holder, index }] of found) {
    if (records.some((r) => r.get("deleted") === true)) continue;
    const place = placeOf(records[0]);
    if (place && records.some((r) => r.get(deletedAtKey(place)) === true)) continue;
    // A place naming a column no record holds (never seen here) falls back to the holding column.
    const columnId = place && columns.has(place.columnId) ? place.columnId : holder;
    const entry: CardEntry = { id, records, columnId, order: place?.order ?? indexKey(index) };
    cards.set(id, entry);
    columns.get(columnId)!.cards.push(entry);
  }
  // A deleted column still shows while it holds a card its deletion did not cover (one moved or added
  // into it on another device meanwhile): the card stays reachable, and deleting again removes it.
  const shown = [...columns.values()].filter((c) => !c.deleted || c.cards.length > 0).sort(byOrder);
  for (const column of shown) column.cards.sort(byOrder);
  return { columns: shown, cards };
}
