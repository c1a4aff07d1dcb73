import * as Y from "yjs";
import { boardsMap, newId, workspaceDoc } from "../store";
import { deletedAtKey, listOf, placeOf, readBoard, type BoardLayout, type CardEntry, type ColumnEntry, type Place, type Rec } from "./boardLayout";
import { validColorKey } from "./colors";
import { keyBetween } from "./orderKeys";
import type {
  BoardSnapshot, BoardSpec, BoardSummary, CardFields, CardLabel, CardPatch, CardSnapshot, ColumnSnapshot, ColumnSpec,
} from "./records";

/**
 * Boards live in the workspace document beside the notes, so they are saved and replicated the same way
 * (but never written to the Markdown folder). Each board, column and card is a nested shared map, so that
 * one card can change without rewriting its board; how they are laid out and read is `readBoard`'s.
 * Every operation below is one document transaction, hence one update for persistence and replication.
 */
export { boardsMap };

export const newBoardItemId: () => string = newId;

const defaultColumns: { title: string; color: string }[] = [
  { title: "À faire", color: "gris" },
  { title: "En cours", color: "bleu" },
  { title: "Terminé", color: "vert" },
];

const text = (value: unknown): string => (typeof value === "string" ? value : "");

function boardOf(id: string): Rec | null {
  const rec = boardsMap.get(id);
  return rec instanceof Y.Map ? rec : null;
}

function layoutOf(boardId: string): { board: Rec; layout: BoardLayout } | null {
  const board = boardOf(boardId);
  return board ? { board, layout: readBoard(board) } : null;
}

/** Columns are looked up among the shown ones: a deleted column is gone for every operation. */
function findColumn(boardId: string, columnId: string): { board: Rec; layout: BoardLayout; column: ColumnEntry } | null {
  const found = layoutOf(boardId);
  const column = found?.layout.columns.find((c) => c.id === columnId);
  return found && column ? { ...found, column } : null;
}

/**
 * A card is found by its id wherever it is now. The column a view names may be out of date when a move
 * from another device arrived since it drew the card; the user's edit still belongs to that card.
 */
function findCard(boardId: string, cardId: string): { layout: BoardLayout; card: CardEntry } | null {
  const found = layoutOf(boardId);
  const card = found?.layout.cards.get(cardId);
  return found && card ? { layout: found.layout, card } : null;
}

const setAll = (records: Rec[], key: string, value: unknown) => {
  for (const r of records) r.set(key, value);
};

const lastOrder = (items: { order: string }[]): string | null => items.at(-1)?.order ?? null;

/** A fresh copy of a label list: the stored value is replaced whole, never shared with a caller's array. */
function labelsOf(value: unknown): CardLabel[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((l): l is Record<string, unknown> => typeof l === "object" && l !== null)
    .map((l) => ({ color: text(l.color), text: text(l.text) }));
}

export function cardSnapshot(card: Rec): CardSnapshot {
  return {
    id: text(card.get("id")),
    title: text(card.get("title")),
    content: text(card.get("content")),
    done: card.get("done") === true,
    labels: labelsOf(card.get("labels")),
    start: text(card.get("start")),
    due: text(card.get("due")),
    noteId: text(card.get("noteId")),
  };
}

function columnSnapshot(column: ColumnEntry): ColumnSnapshot {
  const rec = column.records[0];
  return {
    id: column.id,
    title: text(rec.get("title")),
    color: text(rec.get("color")),
    cards: column.cards.map((c) => cardSnapshot(c.records[0])),
  };
}

export function newCardMap(title: string, content: string, fields: CardFields, place: Place): Rec {
  return new Y.Map<unknown>([
    ["id", newBoardItemId()],
    ["title", title],
    ["content", content],
    ["done", fields.done ?? false],
    ["labels", labelsOf(fields.labels ?? [])],
    ["start", fields.start ?? ""],
    ["due", fields.due ?? ""],
    ["noteId", fields.noteId ?? ""],
    ["createdAt", Date.now()],
    ["place", { ...place }],
  ]);
}

export function newColumnMap(title: string, color: string, order: string): Rec {
  return new Y.Map<unknown>([
    ["id", newBoardItemId()],
    ["title", title],
    ["color", color],
    ["order", order],
    ["cards", new Y.Array<Rec>()],
  ]);
}

/** Appends a column after the key `after`; answers the new column's key. */
function pushColumn(columns: Y.Array<Rec>, title: string, color: string, after: string | null): { column: Rec; order: string } {
  const order = keyBetween(after, null);
  const column = newColumnMap(title, color, order);
  columns.push([column]);
  return { column, order };
}

function newBoardMap(id: string, name: string): Rec {
  return new Y.Map<unknown>([
    ["id", id],
    ["name", name],
    ["createdAt", Date.now()],
    ["columns", new Y.Array<Rec>()],
  ]);
}

export function createBoard(name = "Nouveau tableau"): string {
  const id = newBoardItemId();
  workspaceDoc.transact(() => {
    const board = newBoardMap(id, name);
    boardsMap.set(id, board);
    const columns = listOf(board, "columns")!;
    let order: string | null = null;
    for (const c of defaultColumns) order = pushColumn(columns, c.title, c.color, order).order;
  });
  return id;
}

/** Appends one generated column and its cards with a title; the list must already be in the document. */
function appendSpecColumn(columns: Y.Array<Rec>, spec: Partial<ColumnSpec>, after: string | null): string {
  const { column, order } = pushColumn(columns, text(spec.title).trim() || "Colonne", validColorKey(spec.color), after);
  const columnId = text(column.get("id"));
  const cards = listOf(column, "cards")!;
  let cardOrder: string | null = null;
  for (const card of Array.isArray(spec.cards) ? spec.cards : []) {
    const title = text(card?.title).trim();
    if (!title) continue;
    cardOrder = keyBetween(cardOrder, null);
    const fields = { start: text(card.start), due: text(card.due) };
    cards.push([newCardMap(title, text(card.content).trim(), fields, { columnId, order: cardOrder })]);
  }
  return order;
}

export function createBoardFromSpec(spec: BoardSpec): string {
  const id = newBoardItemId();
  const specColumns = Array.isArray(spec.columns) ? spec.columns : [];
  workspaceDoc.transact(() => {
    const board = newBoardMap(id, text(spec.name).trim() || "Tableau");
    boardsMap.set(id, board);
    const columns = listOf(board, "columns")!;
    if (specColumns.length === 0) pushColumn(columns, "À faire", "gris", null);
    let order: string | null = null;
    for (const column of specColumns) order = appendSpecColumn(columns, column, order);
  });
  return id;
}

export function appendColumns(boardId: string, specColumns: ColumnSpec[]): void {
  const found = layoutOf(boardId);
  const columns = found && listOf(found.board, "columns");
  if (!found || !columns || specColumns.length === 0) return;
  let order = lastOrder(found.layout.columns);
  workspaceDoc.transact(() => {
    for (const column of specColumns) order = appendSpecColumn(columns, column, order);
  });
}

export function deleteBoard(boardId: string): void {
  if (boardOf(boardId)) boardsMap.delete(boardId);
}

/** Callers trim and refuse blank names. */
export function renameBoard(boardId: string, name: string): void {
  boardOf(boardId)?.set("name", name);
}

export function addColumn(boardId: string, title = "Nouvelle colonne"): void {
  const found = layoutOf(boardId);
  const columns = found && listOf(found.board, "columns");
  if (found && columns) pushColumn(columns, title, "", lastOrder(found.layout.columns));
}

/** Callers trim and refuse blank titles. */
export function renameColumn(boardId: string, columnId: string, title: string): void {
  const found = findColumn(boardId, columnId);
  if (found) workspaceDoc.transact(() => setAll(found.column.records, "title", title));
}

/**
 * The column is marked deleted and its cards with the place each has now: a card moved into it, or out
 * of it, on another device meanwhile has another place and stays. A card of an earlier version's board
 * has no stored place to stamp (its place is its index) and is marked deleted outright.
 */
export function deleteColumn(boardId: string, columnId: string): void {
  const found = findColumn(boardId, columnId);
  if (!found) return;
  workspaceDoc.transact(() => {
    setAll(found.column.records, "deleted", true);
    for (const card of found.column.cards) {
      const place = placeOf(card.records[0]);
      if (place) setAll(card.records, deletedAtKey(place), true);
      else setAll(card.records, "deleted", true);
    }
  });
}

export function setColumnColor(boardId: string, columnId: string, color: string): void {
  const found = findColumn(boardId, columnId);
  if (found) workspaceDoc.transact(() => setAll(found.column.records, "color", color));
}

/**
 * The key that puts an item at `target` among `others` (the list without the item), where `target`
 * counts in the list before the move and `from` is the item's index there (-1 when it comes from
 * elsewhere): past the item's own place the index shrinks by one.
 */
function orderAt(others: { order: string }[], from: number, target: number): string {
  const wanted = from >= 0 && from < target ? target - 1 : target;
  const index = Math.min(Math.max(Math.trunc(wanted) || 0, 0), others.length);
  return keyBetween(others[index - 1]?.order ?? null, others[index]?.order ?? null);
}

export function moveColumn(boardId: string, columnId: string, targetIndex: number): void {
  const found = findColumn(boardId, columnId);
  if (!found) return;
  const { columns } = found.layout;
  const from = columns.indexOf(found.column);
  const order = orderAt(columns.filter((c) => c !== found.column), from, targetIndex);
  workspaceDoc.transact(() => setAll(found.column.records, "order", order));
}

/** Appends a card at the column's end; answers its id, or the empty id for a missing column or blank title. */
export function addCard(boardId: string, columnId: string, title: string, content = "", fields: CardFields = {}): string {
  const found = findColumn(boardId, columnId);
  const trimmed = title.trim();
  const list = found?.column.cardList;
  if (!found || !list || !trimmed) return "";
  const card = newCardMap(trimmed, content, fields, { columnId, order: keyBetween(lastOrder(found.column.cards), null) });
  list.push([card]);
  return text(card.get("id"));
}

const patchable = ["title", "content", "done", "labels", "start", "due", "noteId"] as const;

/** The column id is the one the caller saw the card in; the card is found by its own id (see findCard). */
export function updateCard(boardId: string, _columnId: string, cardId: string, patch: CardPatch): void {
  const found = findCard(boardId, cardId);
  if (!found) return;
  const keys = patchable.filter((k) => patch[k] !== undefined);
  if (keys.length === 0) return;
  workspaceDoc.transact(() => {
    for (const key of keys) setAll(found.card.records, key, key === "labels" ? labelsOf(patch.labels) : patch[key]);
  });
}

export function setCardDone(boardId: string, columnId: string, cardId: string, done: boolean): void {
  updateCard(boardId, columnId, cardId, { done });
}

/** Marked deleted, so that a move or an edit of it made elsewhere at the same time cannot bring it back. */
export function deleteCard(boardId: string, _columnId: string, cardId: string): void {
  const found = findCard(boardId, cardId);
  if (found) workspaceDoc.transact(() => setAll(found.card.records, "deleted", true));
}

/**
 * Sets the card's place: its column and a key between its new neighbours. The target index counts in
 * the target column before the move. The source column is the one the caller saw the card in; the card
 * moves from wherever it is now.
 */
export function moveCard(boardId: string, _fromColumnId: string, cardId: string, toColumnId: string, targetIndex: number): void {
  const target = findColumn(boardId, toColumnId);
  const card = target?.layout.cards.get(cardId);
  if (!target || !card) return;
  const cards = target.column.cards;
  const order = orderAt(cards.filter((c) => c !== card), cards.indexOf(card), targetIndex);
  workspaceDoc.transact(() => setAll(card.records, "place", { columnId: toColumnId, order }));
}

export function getBoard(boardId: string): BoardSnapshot | null {
  const found = layoutOf(boardId);
  if (!found) return null;
  const createdAt = found.board.get("createdAt");
  return {
    id: boardId,
    name: text(found.board.get("name")),
    createdAt: typeof createdAt === "number" ? createdAt : 0,
    columns: found.layout.columns.map(columnSnapshot),
  };
}

/** Every board, oldest first; equal times keep the map's order (the sort is stable). */
export function listBoards(): BoardSummary[] {
  const out: BoardSummary[] = [];
  boardsMap.forEach((board, id) => {
    if (!(board instanceof Y.Map)) return;
    const createdAt = board.get("createdAt");
    out.push({ id, name: text(board.get("name")), createdAt: typeof createdAt === "number" ? createdAt : 0 });
  });
  return out.sort((a, b) => a.createdAt - b.createdAt);
}
