import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { workspaceDoc } from "../store";
import { addCard, boardsMap, createBoard, getBoard, updateCard, type CardSnapshot } from "./index";
import { allBoardCards, allCards, boardsStats, cardStats, columnStats, upcomingDueCards } from "./stats";

beforeEach(() => {
  workspaceDoc.transact(() => boardsMap.clear());
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2025, 5, 10, 9, 0));
});
afterEach(() => vi.useRealTimers());

const card = (title: string, due = "", done = false): CardSnapshot => ({
  id: title, title, content: "", done, labels: [], start: "", due, noteId: "",
});

test("cardStats puts each card in one class at most: done, else overdue, else due soon", () => {
  const cards = [
    card("fait en retard", "2025-06-01", true),
    card("en retard", "2025-06-09"),
    card("aujourd'hui", "2025-06-10"),
    card("sans date"),
    card("plus tard", "2025-07-01"),
    card("fait", "", true),
  ];
  expect(cardStats(cards)).toEqual({ total: 6, done: 2, overdue: 1, soon: 1, active: 3 });
  expect(cardStats([])).toEqual({ total: 0, done: 0, overdue: 0, soon: 0, active: 0 });
});

test("board-wide figures walk boards oldest first, columns left to right, cards top to bottom", () => {
  vi.setSystemTime(new Date(2025, 5, 10, 9, 0));
  const older = createBoard("Ancien");
  vi.setSystemTime(new Date(2025, 5, 10, 9, 1));
  const newer = createBoard("Récent");
  vi.setSystemTime(new Date(2025, 5, 10, 9, 2));
  const [n0, n1] = getBoard(newer)!.columns;
  const [o0, , o2] = getBoard(older)!.columns;
  const due = (b: string, c: string, title: string, d: string, done = false) => {
    const id = addCard(b, c, title, "", { due: d, done });
    return id;
  };
  due(newer, n0.id, "N1", "2025-06-20");
  due(newer, n1.id, "N2", "2025-06-05");
  due(older, o2.id, "O3", "2025-06-20");
  due(older, o0.id, "O1", "");
  due(older, o0.id, "O2", "2025-06-11", true);
  const first = due(older, o0.id, "O4", "2025-06-20");
  updateCard(older, o0.id, first, { title: "O4!" });

  expect(allBoardCards().map((r) => [r.boardName, r.card.title])).toEqual([
    ["Ancien", "O1"], ["Ancien", "O2"], ["Ancien", "O4!"], ["Ancien", "O3"], ["Récent", "N1"], ["Récent", "N2"],
  ]);
  expect(allBoardCards()[3]).toMatchObject({ boardId: older, colId: o2.id });
  // Overdue first, equal dates in walk order, done cards and undated ones left out.
  expect(upcomingDueCards().map((r) => r.card.title)).toEqual(["N2", "O4!", "O3", "N1"]);
  expect(upcomingDueCards(2).map((r) => r.card.title)).toEqual(["N2", "O4!"]);
  expect(boardsStats()).toEqual({ total: 6, done: 1, overdue: 1, soon: 0, active: 4 });

  const board = getBoard(older)!;
  expect(columnStats(board.columns)).toEqual([
    { title: "À faire", color: "gris", count: 3 },
    { title: "En cours", color: "bleu", count: 0 },
    { title: "Terminé", color: "vert", count: 1 },
  ]);
  expect(allCards(board.columns).map((c) => c.title)).toEqual(["O1", "O2", "O4!", "O3"]);
});
