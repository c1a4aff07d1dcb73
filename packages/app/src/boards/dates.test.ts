import { afterEach, describe, expect, test, vi } from "vitest";
import { addDays, diffDays, formatCardDate, formatIsoDate, formatShortDate, isDueSoon, isOverdue, parseIsoDate, todayIso } from "./dates";

const originalTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = originalTz;
  vi.useRealTimers();
});

describe("local calendar dates", () => {
  test.each(["Europe/Paris", "America/Los_Angeles", "Pacific/Kiritimati", "Asia/Kolkata"])(
    "formatting and parsing hold in %s",
    (zone) => {
      process.env.TZ = zone;
      expect(formatIsoDate(new Date(2025, 2, 5, 0, 30))).toBe("2025-03-05");
      expect(formatIsoDate(new Date(2025, 2, 5, 23, 59))).toBe("2025-03-05");
      const d = parseIsoDate("2025-03-05")!;
      expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes()]).toEqual([2025, 2, 5, 0, 0]);
      expect(formatShortDate("2025-03-05")).toBe("5 mars");
    },
  );

  test("parsing: exact form only, out-of-range parts roll over, early years stay early", () => {
    expect(formatIsoDate(parseIsoDate("2024-02-30")!)).toBe("2024-03-01");
    expect(formatIsoDate(parseIsoDate("0050-06-01")!)).toBe("0050-06-01");
    for (const bad of ["", "2025-3-05", "2025-03-05T00:00", " 2025-03-05", "05/03/2025", "abcd-ef-gh"]) {
      expect(parseIsoDate(bad)).toBeNull();
    }
  });

  test.each([
    ["2024-12-31", 1, "2025-01-01"],
    ["2025-03-01", -1, "2025-02-28"],
    ["2024-02-28", 1, "2024-02-29"],
    ["2025-03-29", 2, "2025-03-31"],
    ["pas une date", 3, "pas une date"],
  ])("addDays(%s, %i) = %s", (date, n, expected) => {
    process.env.TZ = "Europe/Paris";
    expect(addDays(date, n)).toBe(expected);
  });

  test("diffDays counts calendar days across a daylight-saving change, 0 for no date", () => {
    process.env.TZ = "Europe/Paris";
    expect(diffDays("2025-03-29", "2025-03-31")).toBe(2);
    expect(diffDays("2025-10-27", "2025-10-25")).toBe(-2);
    expect(diffDays("", "2025-03-31")).toBe(0);
    expect(diffDays("2025-03-31", "demain")).toBe(0);
  });

  test("formatShortDate uses French abbreviations and is empty for no date", () => {
    expect(formatShortDate("2025-06-10")).toBe("10 juin");
    expect(formatShortDate("2025-12-01")).toBe("1 déc.");
    expect(formatShortDate("")).toBe("");
  });
});

test("overdue and due soon, with today 10 June", () => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2025, 5, 10, 18, 0));
  expect(todayIso()).toBe("2025-06-10");
  const rows: [string, boolean, boolean, boolean][] = [
    ["2025-06-09", false, true, false],
    ["2025-06-10", false, false, true],
    ["2025-06-11", false, false, true],
    ["2025-06-12", false, false, true],
    ["2025-06-13", false, false, false],
    ["2025-06-01", true, false, false],
    ["2025-06-11", true, false, false],
    ["", false, false, false],
  ];
  for (const [due, done, overdue, soon] of rows) {
    expect([due, done, isOverdue(due, done), isDueSoon(due, done)]).toEqual([due, done, overdue, soon]);
  }
  expect(isDueSoon("2025-06-15", false, 5)).toBe(true);
});

describe("formatCardDate", () => {
  test.each([
    { date: "2025-03-05", today: "2025-11-20", shown: "5 mars" },
    { date: "2026-03-05", today: "2025-11-20", shown: "5 mars 2026" },
    { date: "9999-06-01", today: "2025-11-20", shown: "1 juin 9999" },
    { date: "2024-12-31", today: "2025-01-01", shown: "31 déc. 2024" },
    { date: "pas une date", today: "2025-01-01", shown: "" },
  ])("$date seen on $today → '$shown'", ({ date, today, shown }) => {
    expect(formatCardDate(date, today)).toBe(shown);
  });
});
