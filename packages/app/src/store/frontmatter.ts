/**
 * The note properties block at the top of a note's Markdown: "---", one line per property (or a property
 * followed by its list items), and a closing "---" or "...". A small YAML-like subset; every line it does
 * not understand is kept verbatim as a raw entry so that rewriting the block never loses it.
 */

export type PropertyValue = null | boolean | number | string | string[];
export type PropertyType = "checkbox" | "number" | "list" | "date" | "text";

export type FrontmatterEntry =
  | { kind: "prop"; prop: { key: string; value: PropertyValue } }
  | { kind: "raw"; line: string };

export interface FrontmatterParse {
  exists: boolean;
  /** Offset just after the block (after its closing line's line feed, or the end of the text); 0 without a block. */
  end: number;
  entries: FrontmatterEntry[];
}

const NO_BLOCK: FrontmatterParse = { exists: false, end: 0, entries: [] };
const NUMBER_FORM = /^-?\d+(\.\d+)?$/;
const LIST_ITEM = /^\s+-\s/;
const DATE_FORM = /^\d{4}-\d{2}-\d{2}$/;

/**
 * Number-looking text is read as a number only when writing that number gives the same text back:
 * "0612345678", "01000", "1.10" or integers beyond 2^53 would otherwise be silently changed by the
 * first rewrite of an unrelated property.
 */
function asRoundTripNumber(text: string): number | null {
  if (!NUMBER_FORM.test(text)) return null;
  const n = Number(text);
  if (!Number.isFinite(n) || String(n) !== text) return null;
  if (Number.isInteger(n) && !Number.isSafeInteger(n)) return null;
  return n;
}

/**
 * Removes matching surrounding quotes. A double-quoted text is read as the JSON string the writer
 * produces, so writing and reading are symmetric (a backslash does not double on every rewrite); text
 * that is not valid JSON, and single-quoted text, only lose their quotes and have \" turned into ".
 */
export function unquote(text: string): string {
  const t = text.trim();
  if (t.length >= 2 && (t[0] === '"' || t[0] === "'") && t[t.length - 1] === t[0]) {
    if (t[0] === '"') {
      try {
        const parsed: unknown = JSON.parse(t);
        if (typeof parsed === "string") return parsed;
      } catch {
        // Hand-written text with escapes JSON does not know: fall back to the plain rule.
      }
    }
    return t.slice(1, -1).replace(/\\"/g, '"');
  }
  return t;
}

export function isWikiLinkValue(text: string): boolean {
  return /^\[\[[^\]]+\]\]$/.test(text.trim());
}

function parseValue(text: string): PropertyValue {
  if (text === "true") return true;
  if (text === "false") return false;
  const n = asRoundTripNumber(text);
  if (n !== null) return n;
  if (text.startsWith("[") && text.endsWith("]")) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (Array.isArray(parsed)) {
        return parsed.map((el) => (Array.isArray(el) ? "[[" + el.map((x) => String(x)).join("") + "]]" : String(el)));
      }
    } catch {
      // Not JSON: a bare wiki link stays a link, anything else is a comma-separated list.
    }
    if (isWikiLinkValue(text)) return text;
    return text
      .slice(1, -1)
      .split(",")
      .map(unquote)
      .filter((piece) => piece !== "");
  }
  return unquote(text);
}

/**
 * A key the writer had to quote (one holding ":" or starting with "-", which the bare form cannot
 * carry): a JSON string, then ":". Answers the key and the offset after the colon.
 */
function quotedKey(line: string): { key: string; rest: number } | null {
  const m = /^("(?:[^"\\]|\\.)*")\s*:/.exec(line);
  if (!m) return null;
  try {
    const key = JSON.parse(m[1]) as unknown;
    return typeof key === "string" ? { key, rest: m[0].length } : null;
  } catch {
    return null;
  }
}

function keyOf(line: string): { key: string; valueText: string } | null {
  if (line === "" || /^[\s:-]/.test(line) || line.includes("\r")) return null;
  const quoted = line.startsWith('"') ? quotedKey(line) : null;
  if (quoted) return { key: quoted.key, valueText: line.slice(quoted.rest).trim() };
  const colon = line.indexOf(":");
  if (colon < 0) return null;
  return { key: line.slice(0, colon).trim(), valueText: line.slice(colon + 1).trim() };
}

/** An entry with the lines it was read from (indexes into the text's lines, both included). */
export interface FrontmatterSpan {
  entry: FrontmatterEntry;
  first: number;
  last: number;
}

/** The entries of the lines strictly between an opening line and its closing line. */
function readEntries(lines: string[], open: number, close: number): FrontmatterSpan[] {
  const spans: FrontmatterSpan[] = [];
  const push = (entry: FrontmatterEntry, first: number, last: number) => spans.push({ entry, first, last });
  let i = open + 1;
  while (i < close) {
    const line = lines[i];
    const head = keyOf(line);
    if (!head) {
      push({ kind: "raw", line }, i, i);
      i++;
      continue;
    }
    const { key, valueText } = head;
    if (valueText !== "") {
      push({ kind: "prop", prop: { key, value: parseValue(valueText) } }, i, i);
      i++;
      continue;
    }
    let j = i + 1;
    if (j < close && LIST_ITEM.test(lines[j])) {
      const items: string[] = [];
      while (j < close && LIST_ITEM.test(lines[j])) {
        items.push(unquote(lines[j].replace(LIST_ITEM, "")));
        j++;
      }
      push({ kind: "prop", prop: { key, value: items } }, i, j - 1);
      i = j;
      continue;
    }
    if (j < close && /^\s+\S/.test(lines[j])) {
      // A nested map or block scalar: carried through untouched.
      push({ kind: "raw", line }, i, i);
      for (; j < close && /^\s+\S/.test(lines[j]); j++) push({ kind: "raw", line: lines[j] }, j, j);
      i = j;
      continue;
    }
    push({ kind: "prop", prop: { key, value: null } }, i, i);
    i++;
  }
  return spans;
}

function closingLine(lines: string[], open: number): number {
  for (let i = open + 1; i < lines.length; i++) {
    const t = lines[i].trim();
    if (t === "---" || t === "...") return i;
  }
  return -1;
}

const sameEntry = (a: FrontmatterEntry, b: FrontmatterEntry) =>
  a.kind === "raw"
    ? b.kind === "raw" && a.line === b.line
    : b.kind === "prop" && a.prop.key === b.prop.key && JSON.stringify(a.prop.value) === JSON.stringify(b.prop.value);

/**
 * The block as the text holds it. Earlier versions rewrote the whole block on every edit, so two
 * devices editing offline could leave two blocks one after the other; a block that directly follows
 * and holds only properties (and raw lines the first one has) reads as part of the first: its new
 * entries join the list, the ones the first block already has are `duplicates`.
 */
export interface FrontmatterLayout {
  lines: string[];
  /** The opening and closing line of each block, in order; more than one only for such leftovers. */
  blocks: { open: number; close: number }[];
  spans: FrontmatterSpan[];
  duplicates: FrontmatterSpan[];
  end: number;
}

export function frontmatterLayout(text: string): FrontmatterLayout | null {
  if (!text.startsWith("---\n") && text.trim() !== "---") return null;
  const lines = text.split("\n");
  let close = closingLine(lines, 0);
  if (close < 0) return null;
  const blocks = [{ open: 0, close }];
  const spans = readEntries(lines, 0, close);
  const duplicates: FrontmatterSpan[] = [];
  for (;;) {
    const open = close + 1;
    const next = lines[open] === "---" && open < lines.length - 1 ? closingLine(lines, open) : -1;
    if (next < 0) break;
    const more = readEntries(lines, open, next);
    const leftover =
      more.some((s) => s.entry.kind === "prop") &&
      more.every((s) => s.entry.kind === "prop" || spans.some((k) => sameEntry(k.entry, s.entry)));
    if (!leftover) break;
    for (const span of more) (spans.some((k) => sameEntry(k.entry, span.entry)) ? duplicates : spans).push(span);
    blocks.push({ open, close: next });
    close = next;
  }
  let end = 0;
  for (let k = 0; k <= close; k++) end += lines[k].length + 1;
  if (close === lines.length - 1 && !text.endsWith("\n")) end -= 1;
  return { lines, blocks, spans, duplicates, end: Math.min(end, text.length) };
}

export function parseFrontmatter(text: string): FrontmatterParse {
  const layout = frontmatterLayout(text);
  if (!layout) return NO_BLOCK;
  return { exists: true, end: layout.end, entries: layout.spans.map((s) => s.entry) };
}

export function frontmatterEnd(text: string): number {
  return parseFrontmatter(text).end;
}

export function stripFrontmatter(text: string): string {
  return text.slice(frontmatterEnd(text));
}

function needsQuotes(s: string): boolean {
  return (
    /[:#"'[\]{}\n\t\r]/.test(s) ||
    /^[\s>|*&!%@`-]/.test(s) ||
    /\s$/.test(s) ||
    s === "true" ||
    s === "false" ||
    asRoundTripNumber(s) !== null
  );
}

/** A string as a front-matter scalar: bare when it reads back unchanged, else in JSON string form. */
export function writeScalar(s: string): string {
  if (s === "") return '""';
  return needsQuotes(s) ? JSON.stringify(s) : s;
}

/** Bare when the key line reads back to the same key, else in JSON string form. */
export function writeKey(key: string): string {
  return /^[\s"-]|[:\r\n]|\s$/.test(key) || key === "" ? JSON.stringify(key) : key;
}

export function entryText(entry: FrontmatterEntry): string {
  if (entry.kind === "raw") return entry.line;
  const { value } = entry.prop;
  const key = writeKey(entry.prop.key);
  if (value === null) return `${key}:`;
  if (typeof value === "boolean" || typeof value === "number") return `${key}: ${String(value)}`;
  if (Array.isArray(value)) {
    if (value.length === 0) return `${key}: []`;
    return [`${key}:`, ...value.map((item) => `  - ${writeScalar(String(item))}`)].join("\n");
  }
  return `${key}: ${writeScalar(String(value))}`;
}

export function serializeFrontmatter(entries: FrontmatterEntry[]): string {
  if (entries.length === 0) return "";
  return "---\n" + entries.map(entryText).join("\n") + "\n---\n";
}

export function inferPropertyType(value: PropertyValue): PropertyType {
  if (typeof value === "boolean") return "checkbox";
  if (typeof value === "number") return "number";
  if (Array.isArray(value)) return "list";
  if (typeof value === "string" && DATE_FORM.test(value)) return "date";
  return "text";
}
