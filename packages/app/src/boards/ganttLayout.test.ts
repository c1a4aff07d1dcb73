import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { workspaceDoc } from "../store";
import { boardsMap, createBoardFromSpec, listBoards } from "./model";
import {
  axisDays, barGeometry, dateRange, dragDays, draggedDates, dragMode, ganttItems, todayLineLeft,
  type GanttDragMode,
} from "./ganttLayout";

const originalTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = originalTz;
});
beforeEach(() => workspaceDoc.transact(() => boardsMap.clear()));

const zones = ["Europe/Paris", "America/Los_Angeles", "Pacific/Kiritimati", "Asia/Kolkata"];
const card = (title: string, start = "", due = "") => ({ title, content: "", start, due });

describe("timeline items", () => {
  test("dated cards only, in board, column and card order; a missing date takes the other one", () => {
    const a = createBoardFromSpec({
      name: "A",
      columns: [
        { title: "X", color: "vert", cards: [card("sans date"), card("échéance", "", "2025-03-10"), card("début", "2025-03-02")] },
        { title: "Y", color: "", cards: [card("les deux", "2025-03-12", "2025-03-01")] },
      ],
    });
    boardsMap.get(a)!.set("createdAt", 1);
    const b = createBoardFromSpec({ name: "B", columns: [{ title: "Z", color: "", cards: [card("autre", "2025-01-01")] }] });
    boardsMap.get(b)!.set("createdAt", 2);

    const view = (filter: string) =>
      ganttItems(filter, listBoards()).map((i) => [i.boardName, i.colColor, i.card.title, i.start, i.end]);
    expect(view("all")).toEqual([
      ["A", "vert", "échéance", "2025-03-10", "2025-03-10"],
      ["A", "vert", "début", "2025-03-02", "2025-03-02"],
      // not sorted, and a due date before the start is kept as stored
      ["A", "", "les deux", "2025-03-12", "2025-03-01"],
      ["B", "", "autre", "2025-01-01", "2025-01-01"],
    ]);
    expect(view(b)).toEqual([["B", "", "autre", "2025-01-01", "2025-01-01"]]);
    // A filter naming a board that has gone shows every board rather than an empty chart.
    expect(view("disparu")).toHaveLength(4);
  });

  test("a date field holding no calendar date counts as absent, so it cannot stretch the range", () => {
    createBoardFromSpec({
      name: "A",
      columns: [{ title: "X", color: "", cards: [card("texte", "demain", "2025-05-02"), card("rien", "bientôt", "??"), card("débordé", "2024-02-30")] }],
    });
    expect(ganttItems("all").map((i) => [i.card.title, i.start, i.end])).toEqual([
      ["texte", "2025-05-02", "2025-05-02"],
      ["débordé", "2024-03-01", "2024-03-01"],
    ]);
  });
});

describe("date range and positions", () => {
  test.each(zones)("range, today line and bars in %s", (zone) => {
    process.env.TZ = zone;
    // Across the spring daylight-saving change in Europe and the autumn one in America.
    const items = [
      { start: "2025-03-28", end: "2025-04-02" },
      { start: "2025-10-30", end: "2025-11-03" },
    ];
    const range = dateRange(items, "2025-06-15");
    expect(range).toEqual({ first: "2025-03-26", last: "2025-11-06", days: 226 });
    expect(todayLineLeft(range.first, "2025-06-15")).toBe(220 + 81 * 32 + 16);
    expect(barGeometry(range.first, "2025-03-28", "2025-04-02")).toEqual({ left: 64, width: 6 * 32 });
    expect(barGeometry(range.first, "2025-10-30", "2025-11-03")).toEqual({ left: 218 * 32, width: 5 * 32 });
  });

  test.each([
    // every date in the past: the chart runs to three days after today
    [[{ start: "2025-01-10", end: "2025-01-12" }], "2025-02-01", { first: "2025-01-08", last: "2025-02-04", days: 28 }],
    // every date in the future: it starts two days before today
    [[{ start: "2025-03-01", end: "2025-03-01" }], "2025-02-27", { first: "2025-02-25", last: "2025-03-04", days: 8 }],
    // an end before its start still counts both
    [[{ start: "2025-05-10", end: "2025-05-04" }], "2025-05-06", { first: "2025-05-02", last: "2025-05-13", days: 12 }],
    [[], "2024-12-31", { first: "2024-12-29", last: "2025-01-03", days: 6 }],
  ])("range of %j with today %s", (items, today, expected) => {
    process.env.TZ = "Europe/Paris";
    expect(dateRange(items, today)).toEqual(expected);
  });

  test.each([
    ["one day", "2025-03-05", "2025-03-05", { left: 4 * 32, width: 32 }],
    ["three days", "2025-03-05", "2025-03-07", { left: 4 * 32, width: 96 }],
    ["due before start: one day at the start", "2025-03-05", "2025-03-02", { left: 4 * 32, width: 32 }],
  ])("bar: %s", (_name, start, end, expected) => {
    expect(barGeometry("2025-03-01", start, end)).toEqual(expected);
  });

  test.each(zones)("axis cells in %s: month names, day numbers, weekends", (zone) => {
    process.env.TZ = zone;
    const days = axisDays({ first: "2025-02-27", last: "2025-03-03", days: 5 });
    expect(days).toEqual([
      { date: "2025-02-27", dayNumber: 27, weekend: false, month: "févr." },
      { date: "2025-02-28", dayNumber: 28, weekend: false, month: null },
      { date: "2025-03-01", dayNumber: 1, weekend: true, month: "mars" },
      { date: "2025-03-02", dayNumber: 2, weekend: true, month: null },
      { date: "2025-03-03", dayNumber: 3, weekend: false, month: null },
    ]);
    // Through a daylight-saving change no day is lost or doubled.
    const spring = axisDays({ first: "2025-03-29", last: "2025-04-01", days: 4 }).map((d) => d.date);
    expect(spring).toEqual(["2025-03-29", "2025-03-30", "2025-03-31", "2025-04-01"]);
  });
});

describe("dragging", () => {
  test.each([
    [40, 1], [15, 0], [16, 1], [-15, 0], [-16, 0], [-17, -1], [-48, -1], [-49, -2], [80, 3], [0, 0],
  ])("%i px is %i days", (dx, days) => {
    expect(dragDays(dx)).toBe(days);
  });

  test.each([
    [0, 96, "l"], [8.9, 96, "l"], [9, 96, "move"], [87, 96, "move"], [87.5, 96, "r"], [95, 96, "r"],
    // a one-day bar: the outer pixels still grab the edges
    [4, 32, "l"], [16, 32, "move"], [30, 32, "r"],
  ])("a press %s px into a %s px bar takes %s", (offset, width, mode) => {
    expect(dragMode(offset, width)).toBe(mode);
  });

  test.each<[GanttDragMode, number, string, string]>([
    ["move", 2, "2025-03-07", "2025-03-10"],
    ["move", -6, "2025-02-27", "2025-03-02"],
    ["l", -2, "2025-03-03", "2025-03-08"],
    ["l", 2, "2025-03-07", "2025-03-08"],
    ["l", 9, "2025-03-08", "2025-03-08"], // past the end: stops on it
    ["r", 3, "2025-03-05", "2025-03-11"],
    ["r", -10, "2025-03-05", "2025-03-05"], // before the start: stops on it
  ])("%s by %i days gives %s → %s", (mode, n, start, end) => {
    process.env.TZ = "America/Los_Angeles";
    expect(draggedDates(mode, "2025-03-05", "2025-03-08", n)).toEqual({ start, end });
  });
});
