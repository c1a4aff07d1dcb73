import { beforeAll, beforeEach, describe, expect, test } from "vitest";
import * as Y from "yjs";
import { workspaceDoc } from "../store";
import {
  addCard, addColumn, appendColumns, boardsMap, createBoard, createBoardFromSpec, deleteBoard, deleteCard, deleteColumn,
  getBoard, listBoards, moveCard, moveColumn, renameBoard, renameColumn, setCardDone, setColumnColor, updateCard,
  boardColor, boardColors, labelColorKeys, validColorKey, type BoardSpec,
} from "./index";

let updates = 0;
beforeEach(() => {
  workspaceDoc.transact(() => boardsMap.clear());
  updates = 0;
});
beforeAll(() => void workspaceDoc.on("update", () => updates++));

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const board = (id: string) => getBoard(id)!;
const titles = (id: string, col = 0) => board(id).columns[col].cards.map((c) => c.title);

/** A board "B" with columns X (cards A, B, C) and Y (card D). */
function fixture() {
  const id = createBoardFromSpec({
    name: "B",
    columns: [
      { title: "X", color: "bleu", cards: ["A", "B", "C"].map((title) => ({ title, content: "", start: "", due: "" })) },
      { title: "Y", color: "", cards: [{ title: "D", content: "", start: "", due: "" }] },
    ],
  });
  const [x, y] = board(id).columns;
  const card = (t: string) => [...x.cards, ...y.cards].find((c) => c.title === t)!.id;
  updates = 0;
  return { id, x: x.id, y: y.id, card };
}

describe("every operation is one document update", () => {
  type Fx = ReturnType<typeof fixture>;
  const cases: [string, (f: Fx) => void, number][] = [
    ["createBoard", () => createBoard(), 1],
    ["createBoardFromSpec", () => createBoardFromSpec({ name: "S", columns: [{ title: "c", color: "vert", cards: [{ title: "t", content: "", start: "", due: "" }] }] }), 1],
    ["appendColumns", (f) => appendColumns(f.id, [{ title: "Z", color: "", cards: [] }, { title: "W", color: "", cards: [] }]), 1],
    ["deleteBoard", (f) => deleteBoard(f.id), 1],
    ["renameBoard", (f) => renameBoard(f.id, "C"), 1],
    ["addColumn", (f) => addColumn(f.id), 1],
    ["renameColumn", (f) => renameColumn(f.id, f.x, "X2"), 1],
    ["deleteColumn", (f) => deleteColumn(f.id, f.x), 1],
    ["setColumnColor", (f) => setColumnColor(f.id, f.x, "rouge"), 1],
    ["moveColumn", (f) => moveColumn(f.id, f.x, 2), 1],
    ["addCard", (f) => addCard(f.id, f.x, "E", "", { done: true, labels: [{ color: "vert", text: "ok" }] }), 1],
    ["updateCard", (f) => updateCard(f.id, f.x, f.card("A"), { title: "A2", content: "x", done: true, due: "2025-01-02" }), 1],
    ["setCardDone", (f) => setCardDone(f.id, f.x, f.card("A"), true), 1],
    ["deleteCard", (f) => deleteCard(f.id, f.x, f.card("A")), 1],
    ["moveCard", (f) => moveCard(f.id, f.x, f.card("A"), f.y, 0), 1],
    ["moveCard to its own place", (f) => moveCard(f.id, f.x, f.card("A"), f.x, 1), 1],
    // Missing ids and refused input write nothing.
    ["renameBoard of a missing board", () => renameBoard("nope", "C"), 0],
    ["deleteColumn of a missing column", (f) => deleteColumn(f.id, "nope"), 0],
    ["moveCard to a missing column", (f) => moveCard(f.id, f.x, f.card("A"), "nope", 0), 0],
    ["moveCard of a missing card", (f) => moveCard(f.id, f.x, "nope", f.y, 0), 0],
    ["updateCard of a deleted card", (f) => (deleteCard(f.id, f.x, f.card("A")), (updates = 0), updateCard(f.id, f.x, f.card("A"), { done: true })), 0],
    ["renameColumn of a deleted column", (f) => (deleteColumn(f.id, f.y), (updates = 0), renameColumn(f.id, f.y, "Z")), 0],
    // A view may name the column a card was in before a move arrived from another device.
    ["moveCard naming a column the card has left", (f) => moveCard(f.id, f.y, f.card("A"), f.x, 0), 1],
    ["updateCard naming a column the card has left", (f) => updateCard(f.id, f.y, f.card("A"), { done: true }), 1],
    ["addCard with a blank title", (f) => addCard(f.id, f.x, "   "), 0],
    ["addCard to a missing column", (f) => addCard(f.id, "nope", "E"), 0],
    ["getBoard and listBoards", (f) => void (getBoard(f.id), listBoards()), 0],
  ];
  test.each(cases)("%s", (_name, run, expected) => {
    const f = fixture();
    run(f);
    expect(updates).toBe(expected);
  });
});

test("a new board: default name and three coloured columns, fresh v4 ids, oldest board listed first", () => {
  const first = createBoard();
  const second = createBoard("Projet");
  // Same millisecond is likely: equal times keep insertion order.
  expect(listBoards().map((b) => b.name)).toEqual(["Nouveau tableau", "Projet"]);
  const b = board(first);
  expect(b.id).toMatch(uuid);
  expect(b.columns.map((c) => [c.title, c.color, c.cards.length])).toEqual([
    ["À faire", "gris", 0],
    ["En cours", "bleu", 0],
    ["Terminé", "vert", 0],
  ]);
  for (const c of b.columns) expect(c.id).toMatch(uuid);
  boardsMap.get(second)!.set("createdAt", 1);
  expect(listBoards().map((b) => b.name)).toEqual(["Projet", "Nouveau tableau"]);
});

test("addCard trims the title, keeps the content as given, refuses a blank title", () => {
  const { id, x } = fixture();
  expect(addCard(id, x, "   ")).toBe("");
  const cardId = addCard(id, x, "  Écrire  ", "  - [ ] a\n", { noteId: "n1", due: "2025-05-01" });
  expect(cardId).toMatch(uuid);
  expect(board(id).columns[0].cards.at(-1)).toEqual({
    id: cardId, title: "Écrire", content: "  - [ ] a\n", done: false, labels: [], start: "", due: "2025-05-01", noteId: "n1",
  });
  expect(board(id).columns[0].cards).toHaveLength(4);
});

test("a board built from a specification: defaults, trimming, unknown colours, blank cards skipped", () => {
  const empty = createBoardFromSpec({ name: "  ", columns: [] });
  expect(board(empty).name).toBe("Tableau");
  expect(board(empty).columns.map((c) => [c.title, c.color])).toEqual([["À faire", "gris"]]);

  const spec: BoardSpec = {
    name: " Lancement ",
    columns: [
      {
        title: "  ",
        color: "orange",
        cards: [
          { title: " Brief ", content: "  texte  ", start: "2025-03-01", due: "2025-03-10" },
          { title: "   ", content: "perdu", start: "", due: "" },
        ],
      },
    ],
  };
  const id = createBoardFromSpec(spec);
  const b = board(id);
  expect(b.name).toBe("Lancement");
  expect(b.columns.map((c) => [c.title, c.color])).toEqual([["Colonne", ""]]);
  expect(b.columns[0].cards).toMatchObject([{ title: "Brief", content: "texte", start: "2025-03-01", due: "2025-03-10", done: false, labels: [], noteId: "" }]);

  appendColumns(id, [{ title: "Suite", color: "cyan", cards: [] }]);
  expect(board(id).columns.map((c) => [c.title, c.color])).toEqual([["Colonne", ""], ["Suite", "cyan"]]);
});

describe("moving cards", () => {
  const cases: [string, string, "x" | "y", number, string[], string[]][] = [
    ["A to 2 (before C)", "A", "x", 2, ["B", "A", "C"], ["D"]],
    ["A to 3 (after C)", "A", "x", 3, ["B", "C", "A"], ["D"]],
    ["C to 0", "C", "x", 0, ["C", "A", "B"], ["D"]],
    ["A to 0", "A", "x", 0, ["A", "B", "C"], ["D"]],
    ["A to 1", "A", "x", 1, ["A", "B", "C"], ["D"]],
    ["A far beyond the end", "A", "x", 99, ["B", "C", "A"], ["D"]],
    ["C to a negative index", "C", "x", -4, ["C", "A", "B"], ["D"]],
    ["A on top of another column", "A", "y", 0, ["B", "C"], ["A", "D"]],
    ["B at the end of another column", "B", "y", 1, ["A", "C"], ["D", "B"]],
  ];
  test.each(cases)("%s", (_name, card, to, index, inX, inY) => {
    const f = fixture();
    moveCard(f.id, f.x, f.card(card), f[to], index);
    expect([titles(f.id, 0), titles(f.id, 1)]).toEqual([inX, inY]);
  });

  test("a moved card keeps its id, creation time, labels, dates, done state and linked note", () => {
    const f = fixture();
    const a = f.card("A");
    updateCard(f.id, f.x, a, { labels: [{ color: "rouge", text: "urgent" }], start: "2025-01-01", due: "2025-01-05", done: true, noteId: "n" });
    const before = board(f.id).columns[0].cards[0];
    const createdAt = () => {
      const cards = (boardsMap.get(f.id)!.get("columns") as Y.Array<Y.Map<unknown>>).toArray().flatMap((c) => (c.get("cards") as Y.Array<Y.Map<unknown>>).toArray());
      return cards.find((c) => c.get("id") === a)!.get("createdAt");
    };
    const created = createdAt();
    moveCard(f.id, f.x, a, f.y, 0);
    expect(board(f.id).columns[1].cards[0]).toEqual(before);
    expect(createdAt()).toBe(created);
  });
});

test("moving columns: the index counts before the move and is clamped", () => {
  const cols = (id: string) => board(id).columns.map((c) => c.title);
  const f = fixture();
  addColumn(f.id, "Z");
  moveColumn(f.id, f.x, 99);
  expect(cols(f.id)).toEqual(["Y", "Z", "X"]);
  moveColumn(f.id, f.x, -3);
  expect(cols(f.id)).toEqual(["X", "Y", "Z"]);
  moveColumn(f.id, f.x, 2);
  expect(cols(f.id)).toEqual(["Y", "X", "Z"]);
  // The moved column carries its cards and colour.
  expect(board(f.id).columns[1]).toMatchObject({ id: f.x, color: "bleu" });
  expect(titles(f.id, 1)).toEqual(["A", "B", "C"]);
});

test("deleting: a column takes its cards, a board everything; the board reads as null afterwards", () => {
  const f = fixture();
  deleteColumn(f.id, f.x);
  expect(board(f.id).columns.map((c) => c.title)).toEqual(["Y"]);
  deleteCard(f.id, f.y, f.card("D"));
  expect(board(f.id).columns[0].cards).toEqual([]);
  deleteColumn(f.id, f.y);
  expect(board(f.id).columns).toEqual([]);
  deleteBoard(f.id);
  expect(getBoard(f.id)).toBeNull();
  expect(listBoards()).toEqual([]);
});

test("a stale column id still reaches the card where it is now", () => {
  const f = fixture();
  const a = f.card("A");
  moveCard(f.id, f.x, a, f.y, 0);
  updateCard(f.id, f.x, a, { title: "A2" });
  moveCard(f.id, f.x, a, f.y, 2);
  expect([titles(f.id, 0), titles(f.id, 1)]).toEqual([["B", "C"], ["D", "A2"]]);
  deleteCard(f.id, f.x, a);
  expect(titles(f.id, 1)).toEqual(["D"]);
});

test("labels are one stored value, never shared with the caller's array", () => {
  const f = fixture();
  const labels = [{ color: "vert", text: "a" }];
  updateCard(f.id, f.x, f.card("A"), { labels });
  labels[0].text = "changé";
  labels.push({ color: "rouge", text: "b" });
  expect(board(f.id).columns[0].cards[0].labels).toEqual([{ color: "vert", text: "a" }]);
  const snap = board(f.id).columns[0].cards[0];
  snap.labels.push({ color: "cyan", text: "c" });
  expect(board(f.id).columns[0].cards[0].labels).toHaveLength(1);
});

test("the colour table", () => {
  expect(boardColors.map((c) => c.key)).toEqual(["", "gris", "bleu", "violet", "vert", "jaune", "rouge", "cyan"]);
  expect(labelColorKeys).toEqual(["gris", "bleu", "violet", "vert", "jaune", "rouge", "cyan"]);
  expect([boardColor("bleu"), boardColor(""), boardColor("orange"), boardColor("constructor"), boardColor("", "#000")]).toEqual([
    "#4c8cff", "var(--accent)", "var(--accent)", "var(--accent)", "#000",
  ]);
  expect([validColorKey("jaune"), validColorKey("orange"), validColorKey("toString"), validColorKey(undefined)]).toEqual(["jaune", "", "", ""]);
});
