import type { NoteRecord } from "../../store";
import { addDays, formatIsoDate, parseIsoDate } from "../../boards";
import type { ChartItem } from "../../boards";

/** The home view's figures, from plain snapshots: recomputed at each render, nothing kept. */

export function greeting(hour: number): string {
  if (hour < 6) return "Bonne nuit";
  if (hour < 12) return "Bonjour";
  if (hour < 18) return "Bon après-midi";
  return "Bonsoir";
}

export function liveNotes(notes: readonly NoteRecord[]): NoteRecord[] {
  return notes.filter((n) => !n.archived);
}

/** Newest change first; equal times keep the store's order. */
export function recentNotes(live: readonly NoteRecord[], n = 6): NoteRecord[] {
  return [...live].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, n);
}

// Formatted in UTC from the date's own numbers, as the short dates are: a zone change while the page runs
// must not shift the letter to the day before.
const narrowWeekday = new Intl.DateTimeFormat("fr-FR", { weekday: "narrow", timeZone: "UTC" });

function weekdayLetter(day: string): string {
  const date = parseIsoDate(day);
  if (!date) return day;
  const utc = new Date(0);
  utc.setUTCFullYear(date.getFullYear(), date.getMonth(), date.getDate());
  return narrowWeekday.format(utc);
}

/**
 * Seven bars from six days before `today` up to `today`, each counting the live notes whose last change
 * fell on that local day: a note counts once, where its `updatedAt` lies.
 */
export function weekActivity(live: readonly NoteRecord[], today: string): ChartItem[] {
  const perDay = new Map<string, number>();
  for (const note of live) {
    const day = formatIsoDate(new Date(note.updatedAt));
    perDay.set(day, (perDay.get(day) ?? 0) + 1);
  }
  const items: ChartItem[] = [];
  for (let i = 0; i < 7; i++) {
    const day = addDays(today, -(6 - i));
    items.push({ label: weekdayLetter(day), value: perDay.get(day) ?? 0 });
  }
  return items;
}
