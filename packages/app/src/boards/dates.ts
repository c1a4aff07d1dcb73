/**
 * Calendar dates are local "YYYY-MM-DD" texts: a day of the user's calendar with no time and no zone, so
 * two of them compare chronologically as plain text and the empty text means no date.
 */

const isoPattern = /^(\d{4})-(\d{2})-(\d{2})$/;
const dayMs = 86_400_000;

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

export function formatIsoDate(date: Date): string {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function todayIso(): string {
  return formatIsoDate(new Date());
}

/** Local midnight of the date; out-of-range parts roll over as the calendar adds them (02-30 is 1 March). */
export function parseIsoDate(text: string): Date | null {
  const m = isoPattern.exec(text);
  if (!m) return null;
  // setFullYear, unlike the constructor, does not read years 0-99 as 1900-1999.
  const date = new Date(2000, 0, 1);
  date.setFullYear(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return date;
}

export function addDays(text: string, n: number): string {
  const date = parseIsoDate(text);
  if (!date) return text;
  date.setDate(date.getDate() + n);
  return formatIsoDate(date);
}

/** Whole days from a to b; a day with a daylight-saving change still counts as one. */
export function diffDays(a: string, b: string): number {
  const da = parseIsoDate(a);
  const db = parseIsoDate(b);
  if (!da || !db) return 0;
  return Math.round((db.getTime() - da.getTime()) / dayMs);
}

// In UTC, from the date's own numbers: a formatter keeps the zone it was made in, and a laptop that
// changes zone while the page runs would otherwise show a local midnight as the day before.
const shortDate = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short", timeZone: "UTC" });

/** "5 mars"; empty when the text is no date. */
export function formatShortDate(text: string): string {
  const date = parseIsoDate(text);
  if (!date) return "";
  const utc = new Date(0);
  utc.setUTCFullYear(date.getFullYear(), date.getMonth(), date.getDate());
  return shortDate.format(utc);
}

const shortDateWithYear = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short", year: "numeric", timeZone: "UTC" });

/**
 * A card's date as shown beside it: "5 mars" in the current year, "5 mars 2027" in any other, so a slip
 * of the year (9999 for 2025) can be seen. Empty when the text is no date.
 */
export function formatCardDate(text: string, today = todayIso()): string {
  const date = parseIsoDate(text);
  if (!date) return "";
  if (text.slice(0, 4) === today.slice(0, 4)) return formatShortDate(text);
  const utc = new Date(0);
  utc.setUTCFullYear(date.getFullYear(), date.getMonth(), date.getDate());
  return shortDateWithYear.format(utc);
}

export function isOverdue(due: string, done: boolean): boolean {
  return due !== "" && !done && due < todayIso();
}

/** Today or within the next `days` days; never for a done card and never together with overdue. */
export function isDueSoon(due: string, done: boolean, days = 2): boolean {
  if (due === "" || done) return false;
  const today = todayIso();
  return due >= today && diffDays(today, due) <= days;
}
