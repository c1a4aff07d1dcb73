import { addDays, diffDays, formatIsoDate, parseIsoDate } from "./dates";
import { getBoard, listBoards } from "./model";
import type { BoardSummary, CardSnapshot } from "./records";

/**
 * Pure layout of the timeline: which cards show, the day range, where a bar sits and how a drag turns a
 * pointer distance into whole days. Every date here is a local calendar text ("YYYY-MM-DD").
 */

export const ganttDayWidth = 32;
export const ganttLabelWidth = 220;

/** Distance from a bar's edge, in px, within which a press grabs that edge instead of the whole bar. */
const handleZone = 9;

export interface GanttItem {
  boardId: string;
  boardName: string;
  colId: string;
  colColor: string;
  card: CardSnapshot;
  start: string;
  end: string;
}

export type GanttFilter = "all" | string;
export type GanttDragMode = "move" | "l" | "r";

/**
 * The date as the calendar reads it, or empty when the text is no date: a replicated or generated card may
 * carry any text, and one such text would otherwise stretch or break the whole range, which compares as text.
 */
function calendarDate(text: string): string {
  const date = parseIsoDate(text);
  return date ? formatIsoDate(date) : "";
}

/** The filter as applied: a board that has meanwhile gone shows every board again rather than nothing. */
export function effectiveFilter(filter: GanttFilter, boards: BoardSummary[]): GanttFilter {
  return filter !== "all" && boards.some((b) => b.id === filter) ? filter : "all";
}

/** Every dated card of the chosen boards, in board, column and card order (not sorted by date). */
export function ganttItems(filter: GanttFilter, boards: BoardSummary[] = listBoards()): GanttItem[] {
  const chosen = effectiveFilter(filter, boards);
  const items: GanttItem[] = [];
  for (const summary of boards) {
    if (chosen !== "all" && summary.id !== chosen) continue;
    const board = getBoard(summary.id);
    if (!board) continue;
    for (const column of board.columns) {
      for (const card of column.cards) {
        const start = calendarDate(card.start);
        const due = calendarDate(card.due);
        if (start === "" && due === "") continue;
        items.push({
          boardId: board.id,
          boardName: board.name,
          colId: column.id,
          colColor: column.color,
          card,
          start: start || due,
          end: due || start,
        });
      }
    }
  }
  return items;
}

/**
 * The chart draws one cell per day, so its range is bounded: from a year before today to two years after.
 * A card with a date beyond (a slip of the year, a date from another device or the assistant) is listed
 * with its dates instead of stretching the chart over thousands of years.
 */
export const ganttPastDays = 365;
export const ganttFutureDays = 730;

/** The cards drawn on the chart, and those whose dates lie beyond its bounded range. */
export function splitFarItems<T extends Pick<GanttItem, "start" | "end">>(items: T[], today: string): { drawn: T[]; far: T[] } {
  const min = addDays(today, -ganttPastDays);
  const max = addDays(today, ganttFutureDays);
  const drawn: T[] = [];
  const far: T[] = [];
  for (const item of items) (item.start < min || item.end > max ? far : drawn).push(item);
  return { drawn, far };
}

export interface GanttRange {
  first: string;
  last: string;
  days: number;
}

/** From `before` days ahead of the earliest date to `after` days past the latest; today is always inside. */
export function dateRange(items: Pick<GanttItem, "start" | "end">[], today: string, before = 2, after = 3): GanttRange {
  let min = today;
  let max = today;
  for (const item of items) {
    for (const d of [item.start, item.end]) {
      if (d < min) min = d;
      if (d > max) max = d;
    }
  }
  const first = addDays(min, -before);
  const last = addDays(max, after);
  return { first, last, days: diffDays(first, last) + 1 };
}

export function datePosition(first: string, date: string): number {
  return diffDays(first, date) * ganttDayWidth;
}

export function todayLineLeft(first: string, today: string): number {
  return ganttLabelWidth + datePosition(first, today) + ganttDayWidth / 2;
}

/** A bar's place on the track; an end before the start still shows one day, at the start. */
export function barGeometry(first: string, start: string, end: string): { left: number; width: number } {
  return {
    left: datePosition(first, start),
    width: Math.max(ganttDayWidth, (diffDays(start, end) + 1) * ganttDayWidth),
  };
}

export interface GanttDay {
  date: string;
  dayNumber: number;
  weekend: boolean;
  /** The short month name on the first of a month and on the track's first cell. */
  month: string | null;
}

// From the date's own numbers in UTC, so the month shown never depends on the zone the formatter was made in.
const monthFormat = new Intl.DateTimeFormat("fr-FR", { month: "short", timeZone: "UTC" });

export function axisDays(range: GanttRange): GanttDay[] {
  const out: GanttDay[] = [];
  const cursor = parseIsoDate(range.first);
  if (!cursor) return out;
  for (let i = 0; i < range.days; i++) {
    const day = cursor.getDate();
    const utc = new Date(0);
    utc.setUTCFullYear(cursor.getFullYear(), cursor.getMonth(), day);
    out.push({
      date: formatIsoDate(cursor),
      dayNumber: day,
      weekend: cursor.getDay() === 0 || cursor.getDay() === 6,
      month: i === 0 || day === 1 ? monthFormat.format(utc) : null,
    });
    cursor.setDate(day + 1);
  }
  return out;
}

/** Which part of a bar a press at `offset` px from its left edge takes. */
export function dragMode(offset: number, barWidth: number): GanttDragMode {
  if (offset < handleZone) return "l";
  if (offset > barWidth - handleZone) return "r";
  return "move";
}

/** Whole days for a pointer distance; a half day rounds upward (16 px right is one day, 16 px left none). */
export function dragDays(dx: number): number {
  return Math.floor(dx / ganttDayWidth + 0.5);
}

/** The dates a drag of `n` days gives; an edge dragged past the other stops on it (a one-day bar). */
export function draggedDates(mode: GanttDragMode, start: string, end: string, n: number): { start: string; end: string } {
  if (mode === "move") return { start: addDays(start, n), end: addDays(end, n) };
  if (mode === "l") {
    const moved = addDays(start, n);
    return { start: moved > end ? end : moved, end };
  }
  const moved = addDays(end, n);
  return { start, end: moved < start ? start : moved };
}
