import { afterEach, describe, expect, test, vi } from "vitest";
import type { NoteRecord } from "../../store";
import { greeting, liveNotes, recentNotes, weekActivity } from "./dashboardData";

const note = (id: string, updatedAt: Date, archived = false): NoteRecord => ({
  id,
  title: id,
  folderId: null,
  pinned: false,
  favorite: false,
  archived,
  createdAt: 0,
  updatedAt: updatedAt.getTime(),
});

afterEach(() => vi.useRealTimers());

describe("greeting", () => {
  test.each([
    [0, 0, "Bonne nuit"],
    [5, 59, "Bonne nuit"],
    [6, 0, "Bonjour"],
    [11, 59, "Bonjour"],
    [12, 0, "Bon après-midi"],
    [17, 59, "Bon après-midi"],
    [18, 0, "Bonsoir"],
    [23, 59, "Bonsoir"],
  ])("at %i:%i says %s", (h, m, expected) => {
    expect(greeting(new Date(2026, 2, 11, h, m).getHours())).toBe(expected);
  });
});

describe("week activity", () => {
  test("seven days ending today, lettered by weekday, each note counted on the day of its last change", () => {
    const notes = [
      note("today-early", new Date(2026, 2, 11, 0, 0)),
      note("today-late", new Date(2026, 2, 11, 23, 59)),
      note("six-days-ago", new Date(2026, 2, 5, 12, 0)),
      note("seven-days-ago", new Date(2026, 2, 4, 23, 59)),
      note("eight-days-ago", new Date(2026, 2, 3, 9, 0)),
      note("archived-today", new Date(2026, 2, 11, 9, 0), true),
      note("tomorrow", new Date(2026, 2, 12, 0, 0)),
    ];
    const items = weekActivity(liveNotes(notes), "2026-03-11");
    expect(items).toEqual([
      { label: "J", value: 1 },
      { label: "V", value: 0 },
      { label: "S", value: 0 },
      { label: "D", value: 0 },
      { label: "L", value: 0 },
      { label: "M", value: 0 },
      { label: "M", value: 2 },
    ]);
  });

  test("a week across a month and a year boundary", () => {
    const items = weekActivity([note("a", new Date(2025, 11, 29, 8)), note("b", new Date(2026, 0, 2, 8))], "2026-01-02");
    // 27 December 2025 (a Saturday) to 2 January 2026 (a Friday).
    expect(items.map((i) => i.label).join("")).toBe("SDLMMJV");
    expect(items.map((i) => i.value)).toEqual([0, 0, 1, 0, 0, 0, 1]);
  });
});

describe("recent notes", () => {
  test("newest change first, at most six, archived notes left out", () => {
    const notes = [
      ...Array.from({ length: 8 }, (_, i) => note(`n${i}`, new Date(2026, 2, 1 + i))),
      note("archived-newest", new Date(2026, 2, 20), true),
    ];
    expect(recentNotes(liveNotes(notes)).map((n) => n.id)).toEqual(["n7", "n6", "n5", "n4", "n3", "n2"]);
  });
});
