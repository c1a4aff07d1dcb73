import type { BoardSpec, CardSpec, ColumnSpec } from "../records";
import { boundMessages, saneDateRange, specBounds } from "./specBounds";

/** Reading the assistant's reply: anything that is not the expected shape reads as empty. */
export function asString(value: unknown): string {
  return typeof value === "string" ? value : "";
}

const isoPattern = /^(\d{4})-(\d{2})-(\d{2})$/;

function daysInMonth(year: number, month: number): number {
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  return [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
}

/**
 * A "YYYY-MM-DD" day that exists and lies within a sane distance of today, else the empty text. A model
 * will happily write 2025-02-30 or 9999-06-01; stored as is, the card editor's date field could not show
 * the first and the timeline would stretch over thousands of years for the second.
 */
export function normalizeIsoDate(value: unknown, today?: string): string {
  const text = asString(value).trim();
  const m = isoPattern.exec(text);
  if (!m) return "";
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return "";
  const { min, max } = saneDateRange(today);
  return text < min || text > max ? "" : text;
}

const fencedBlock = /```(?:json)?\s*([\s\S]*?)```/i;

/** The JSON object of a reply, which models wrap in fences or prose however often they are told not to. */
export function extractJson(reply: string): unknown {
  let text = reply.trim();
  const fenced = fencedBlock.exec(text);
  if (fenced) text = fenced[1].trim();
  const first = text.indexOf("{");
  const last = text.lastIndexOf("}");
  if (first < 0 || last < first) throw new Error("Réponse IA sans JSON exploitable.");
  return JSON.parse(text.slice(first, last + 1));
}

function field(value: unknown, key: string): unknown {
  return typeof value === "object" && value !== null ? (value as Record<string, unknown>)[key] : undefined;
}

function listField(value: unknown, key: string): unknown[] {
  const list = field(value, key);
  return Array.isArray(list) ? list : [];
}

function normalizeCard(raw: unknown, today: string | undefined): CardSpec | null {
  let start = normalizeIsoDate(field(raw, "start"), today);
  let due = normalizeIsoDate(field(raw, "due"), today);
  if (start && due && due < start) [start, due] = [due, start];
  const title = asString(field(raw, "title")).trim();
  if (!title) return null;
  const content = asString(field(raw, "content")).trim();
  if (title.length > specBounds.cardTitleLength) throw new Error(boundMessages.cardTitle(title));
  if (content.length > specBounds.cardContentLength) throw new Error(boundMessages.cardContent(title));
  return { title, content, start, due };
}

/**
 * The board a reply describes, with every field checked; fails when no column is usable or when the
 * reply goes past what one board may hold (counted on the reply's own lists, before anything is dropped,
 * so a reply of ten thousand entries is not walked at all).
 */
export function normalizeBoardSpec(value: unknown, today?: string): BoardSpec {
  const rawColumns = listField(value, "columns");
  if (rawColumns.length > specBounds.columns) throw new Error(boundMessages.columns(rawColumns.length));
  const name = asString(field(value, "name")).trim();
  if (name.length > specBounds.nameLength) throw new Error(boundMessages.name());
  const columns: ColumnSpec[] = [];
  for (const raw of rawColumns) {
    const title = asString(field(raw, "title")).trim();
    if (title.length > specBounds.columnTitleLength) throw new Error(boundMessages.columnTitle(title));
    const rawCards = listField(raw, "cards");
    if (rawCards.length > specBounds.cardsPerColumn) throw new Error(boundMessages.cards(title || "Colonne", rawCards.length));
    const cards = rawCards.map((c) => normalizeCard(c, today)).filter((c): c is CardSpec => c !== null);
    if (!title && cards.length === 0) continue;
    columns.push({ title: title || "Colonne", color: asString(field(raw, "color")), cards });
  }
  if (columns.length === 0) throw new Error("L'IA n'a pas produit de colonnes exploitables.");
  return { name: name || "Tableau", columns };
}
