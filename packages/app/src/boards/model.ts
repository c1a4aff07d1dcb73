import * as Y from "yjs";
import { newId, workspaceDoc } from "../store";
import { validColorKey } from "./colors";
import type {
  BoardSnapshot, BoardSpec, BoardSummary, CardFields, CardLabel, CardPatch, CardSnapshot, ColumnSnapshot, ColumnSpec,
} from "./records";

/**
 * Boards live in the workspace document beside the notes, so they are saved and replicated the same way
 * (but never written to the Markdown folder). Each board, column and card is a nested shared map, so that
 * one card can change without rewriting its board. Every operation below is one document transaction,
 * hence one update for persistence and replication.
 */
export const boardsMap: Y.Map<Y.Map<unknown>> = workspaceDoc.getMap("boards");

type Rec = Y.Map<unknown>;
type List = Y.Array<Rec>;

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

function listOf(rec: Rec, key: "columns" | "cards"): List | null {
  const list = rec.get(key);
  return list instanceof Y.Array ? (list as List) : null;
}

/** The first item of the list with that id (two replicas moving one item concurrently may leave two). */
function indexById(list: List, id: string): number {
  const items = list.toArray();
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (item instanceof Y.Map && item.get("id") === id) return i;
  }
  return -1;
}

function findColumn(boardId: string, columnId: string): { columns: List; index: number; column: Rec } | null {
  const board = boardOf(boardId);
  const columns = board && listOf(board, "columns");
  if (!columns) return null;
  const index = indexById(columns, columnId);
  return index < 0 ? null : { columns, index, column: columns.get(index) };
}

function findCard(boardId: string, columnId: string, cardId: string): Rec | null {
  const found = findColumn(boardId, columnId);
  const cards = found && listOf(found.column, "cards");
  if (!cards) return null;
  const index = indexById(cards, cardId);
  return index < 0 ? null : cards.get(index);
}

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

function columnSnapshot(column: Rec): ColumnSnapshot {
  const cards = listOf(column, "cards")?.toArray() ?? [];
  return {
    id: text(column.get("id")),
    title: text(column.get("title")),
    color: text(column.get("color")),
    cards: cards.filter((c) => c instanceof Y.Map).map(cardSnapshot),
  };
}

function cardEntries(card: Omit<CardSnapshot, "id">, createdAt: number, id = newBoardItemId()): Rec {
  return new Y.Map<unknown>([
    ["id", id],
    ["title", card.title],
    ["content", card.content],
    ["done", card.done],
    ["labels", labelsOf(card.labels)],
    ["start", card.start],
    ["due", card.due],
    ["noteId", card.noteId],
    ["createdAt", createdAt],
  ]);
}

export function newCardMap(title: string, content = "", fields: CardFields = {}): Rec {
  return cardEntries(
    {
      title,
      content,
      done: fields.done ?? false,
      labels: fields.labels ?? [],
      start: fields.start ?? "",
      due: fields.due ?? "",
      noteId: fields.noteId ?? "",
    },
    Date.now(),
  );
}

export function newColumnMap(title: string, color = ""): Rec {
  return new Y.Map<unknown>([
    ["id", newBoardItemId()],
    ["title", title],
    ["color", color],
    ["cards", new Y.Array<Rec>()],
  ]);
}

/** Same id, fields and creation time: a moved card is the same card to every view. */
export function copyCardMap(card: Rec): Rec {
  const { id, ...fields } = cardSnapshot(card);
  const createdAt = card.get("createdAt");
  return cardEntries(fields, typeof createdAt === "number" ? createdAt : Date.now(), id);
}

export function copyColumnMap(column: Rec): Rec {
  const cards = (listOf(column, "cards")?.toArray() ?? []).filter((c) => c instanceof Y.Map).map(copyCardMap);
  return new Y.Map<unknown>([
    ["id", text(column.get("id"))],
    ["title", text(column.get("title"))],
    ["color", text(column.get("color"))],
    ["cards", Y.Array.from(cards)],
  ]);
}

function newBoardMap(id: string, name: string, columns: Rec[]): Rec {
  return new Y.Map<unknown>([
    ["id", id],
    ["name", name],
    ["createdAt", Date.now()],
    ["columns", Y.Array.from(columns)],
  ]);
}

export function createBoard(name = "Nouveau tableau"): string {
  const id = newBoardItemId();
  workspaceDoc.transact(() => {
    boardsMap.set(id, newBoardMap(id, name, defaultColumns.map((c) => newColumnMap(c.title, c.color))));
  });
  return id;
}

/** Appends one generated column and its cards with a title; the list must already be in the document. */
function appendSpecColumn(columns: List, spec: Partial<ColumnSpec>): void {
  const column = newColumnMap(text(spec.title).trim() || "Colonne", validColorKey(spec.color));
  columns.push([column]);
  const cards = listOf(column, "cards")!;
  for (const card of Array.isArray(spec.cards) ? spec.cards : []) {
    const title = text(card?.title).trim();
    if (!title) continue;
    cards.push([newCardMap(title, text(card.content).trim(), { start: text(card.start), due: text(card.due) })]);
  }
}

export function createBoardFromSpec(spec: BoardSpec): string {
  const id = newBoardItemId();
  const specColumns = Array.isArray(spec.columns) ? spec.columns : [];
  workspaceDoc.transact(() => {
    const first = specColumns.length === 0 ? [newColumnMap("À faire", "gris")] : [];
    const board = newBoardMap(id, text(spec.name).trim() || "Tableau", first);
    boardsMap.set(id, board);
    const columns = listOf(board, "columns")!;
    for (const column of specColumns) appendSpecColumn(columns, column);
  });
  return id;
}

export function appendColumns(boardId: string, specColumns: ColumnSpec[]): void {
  const board = boardOf(boardId);
  const columns = board && listOf(board, "columns");
  if (!columns || specColumns.length === 0) return;
  workspaceDoc.transact(() => {
    for (const column of specColumns) appendSpecColumn(columns, column);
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
  const board = boardOf(boardId);
  const columns = board && listOf(board, "columns");
  columns?.push([newColumnMap(title)]);
}

/** Callers trim and refuse blank titles. */
export function renameColumn(boardId: string, columnId: string, title: string): void {
  findColumn(boardId, columnId)?.column.set("title", title);
}

export function deleteColumn(boardId: string, columnId: string): void {
  const found = findColumn(boardId, columnId);
  found?.columns.delete(found.index, 1);
}

export function setColumnColor(boardId: string, columnId: string, color: string): void {
  findColumn(boardId, columnId)?.column.set("color", color);
}

/** The target index counts in the list as it was before the move (its length = after the last). */
function insertionIndex(from: number, target: number, sameList: boolean, lengthAfterDelete: number): number {
  const index = sameList && from < target ? target - 1 : target;
  return Math.min(Math.max(Math.trunc(index) || 0, 0), lengthAfterDelete);
}

export function moveColumn(boardId: string, columnId: string, targetIndex: number): void {
  const found = findColumn(boardId, columnId);
  if (!found) return;
  const { columns, index, column } = found;
  workspaceDoc.transact(() => {
    const copy = copyColumnMap(column);
    columns.delete(index, 1);
    columns.insert(insertionIndex(index, targetIndex, true, columns.length), [copy]);
  });
}

/** Appends a card at the column's end; answers its id, or the empty id for a missing column or blank title. */
export function addCard(boardId: string, columnId: string, title: string, content = "", fields: CardFields = {}): string {
  const found = findColumn(boardId, columnId);
  const cards = found && listOf(found.column, "cards");
  const trimmed = title.trim();
  if (!cards || !trimmed) return "";
  const card = newCardMap(trimmed, content, fields);
  cards.push([card]);
  return text(card.get("id"));
}

const patchable = ["title", "content", "done", "labels", "start", "due", "noteId"] as const;

export function updateCard(boardId: string, columnId: string, cardId: string, patch: CardPatch): void {
  const card = findCard(boardId, columnId, cardId);
  if (!card) return;
  const keys = patchable.filter((k) => patch[k] !== undefined);
  if (keys.length === 0) return;
  workspaceDoc.transact(() => {
    for (const key of keys) card.set(key, key === "labels" ? labelsOf(patch.labels) : patch[key]);
  });
}

export function setCardDone(boardId: string, columnId: string, cardId: string, done: boolean): void {
  updateCard(boardId, columnId, cardId, { done });
}

export function deleteCard(boardId: string, columnId: string, cardId: string): void {
  const found = findColumn(boardId, columnId);
  const cards = found && listOf(found.column, "cards");
  if (!cards) return;
  const index = indexById(cards, cardId);
  if (index >= 0) cards.delete(index, 1);
}

/** A delete and an insert of a copy, in one transaction; the target index counts before the move. */
export function moveCard(boardId: string, fromColumnId: string, cardId: string, toColumnId: string, targetIndex: number): void {
  const from = findColumn(boardId, fromColumnId);
  const to = findColumn(boardId, toColumnId);
  const source = from && listOf(from.column, "cards");
  const target = to && listOf(to.column, "cards");
  if (!source || !target) return;
  const index = indexById(source, cardId);
  if (index < 0) return;
  const copy = copyCardMap(source.get(index));
  workspaceDoc.transact(() => {
    source.delete(index, 1);
    target.insert(insertionIndex(index, targetIndex, source === target, target.length), [copy]);
  });
}

export function getBoard(boardId: string): BoardSnapshot | null {
  const board = boardOf(boardId);
  if (!board) return null;
  const createdAt = board.get("createdAt");
  const columns = listOf(board, "columns")?.toArray() ?? [];
  return {
    id: boardId,
    name: text(board.get("name")),
    createdAt: typeof createdAt === "number" ? createdAt : 0,
    columns: columns.filter((c) => c instanceof Y.Map).map(columnSnapshot),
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
