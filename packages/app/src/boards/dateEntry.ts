/**
 * Dates typed into a card, in the French order (jj/mm/aaaa). Stored dates stay ISO (aaaa-mm-jj); a text
 * that names no real day is refused with a message and never written, so the card keeps its date.
 */
export type DateEntry = { ok: true; iso: string } | { ok: false; message: string };

const dayMonthYear = /^(\d{1,2})[/.\-\s](\d{1,2})[/.\-\s](\d{2}|\d{4})$/;
const isoDate = /^(\d{4})-(\d{2})-(\d{2})$/;

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** The stored date as the field shows it: "05/03/2026", or "" for none. */
export function frenchDate(iso: string): string {
  const m = isoDate.exec(iso);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : "";
}

function realDay(year: number, month: number, day: number): boolean {
  const d = new Date(Date.UTC(year, month - 1, day));
  return d.getUTCFullYear() === year && d.getUTCMonth() === month - 1 && d.getUTCDate() === day;
}

/** Reads what was typed: an empty field clears the date; two-digit years are of this century. */
export function parseFrenchDate(text: string): DateEntry {
  const typed = text.trim();
  if (typed === "") return { ok: true, iso: "" };
  const iso = isoDate.exec(typed);
  const m = iso ? [typed, iso[3], iso[2], iso[1]] : dayMonthYear.exec(typed);
  if (m) {
    const day = Number(m[1]);
    const month = Number(m[2]);
    const year = m[3].length === 2 ? 2000 + Number(m[3]) : Number(m[3]);
    if (year >= 1000 && realDay(year, month, day)) return { ok: true, iso: `${pad(year, 4)}-${pad(month)}-${pad(day)}` };
  }
  return { ok: false, message: `« ${typed} » n'est pas une date. Écrivez-la jj/mm/aaaa, par exemple 05/03/2026.` };
}

/** A start after the due date (or a due date before the start) is refused, as the picker refuses it. */
export function orderedDates(field: "start" | "due", iso: string, other: string): string | null {
  if (!iso || !other) return null;
  if (field === "start" && iso > other) return `Le début ne peut pas suivre l'échéance (${frenchDate(other)}).`;
  if (field === "due" && iso < other) return `L'échéance ne peut pas précéder le début (${frenchDate(other)}).`;
  return null;
}
