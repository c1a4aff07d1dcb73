/**
 * The note properties block at the top of a note's Markdown: "---", one line per property (or a property
 * followed by its list items), and a closing "---" or "...". A small YAML-like subset; every line it does
 * not understand is kept verbatim as a raw entry so that rewriting the block never loses it.
 */
import { isBlockScalarHeader, parseValue, splitComment, unquote, writeKey, writeScalar, type PropertyValue } from "./frontmatterScalars";

export { isWikiLinkValue, unquote, writeKey, writeScalar, type PropertyValue } from "./frontmatterScalars";

export type PropertyType = "checkbox" | "number" | "list" | "date" | "text";

export type FrontmatterEntry =
  | { kind: "prop"; prop: { key: string; value: PropertyValue }; comment?: string }
  | { kind: "raw"; line: string };

export interface FrontmatterParse {
  exists: boolean;
  /** Offset just after the block (after its closing line's line feed, or the end of the text); 0 without a block. */
  end: number;
  entries: FrontmatterEntry[];
}

const NO_BLOCK: FrontmatterParse = { exists: false, end: 0, entries: [] };
const LIST_ITEM = /^\s+-\s/;
const DATE_FORM = /^\d{4}-\d{2}-\d{2}$/;
/** A line that carries on the value above it: indented, or blank between two indented lines. */
const CONTINUATION = /^\s+\S/;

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

/** The key of a key line and what follows its colon, untrimmed (a comment may end it). */
function keyOf(line: string): { key: string; rest: string } | null {
  if (line === "" || /^[\s:-]/.test(line) || line.includes("\r")) return null;
  const quoted = line.startsWith('"') ? quotedKey(line) : null;
  if (quoted) return { key: quoted.key, rest: line.slice(quoted.rest) };
  const colon = line.indexOf(":");
  if (colon < 0) return null;
  return { key: line.slice(0, colon).trim(), rest: line.slice(colon + 1) };
}

/** The key a line names, when it is a key line. */
export function lineKey(line: string): string | null {
  return keyOf(line)?.key ?? null;
}

/** Lines i, i+1, ... that carry on the entry above them, up to (not including) `close`. */
function continuationEnd(lines: string[], i: number, close: number): number {
  let j = i;
  for (;;) {
    if (j < close && CONTINUATION.test(lines[j])) j++;
    else if (j < close && lines[j].trim() === "" && j + 1 < close && CONTINUATION.test(lines[j + 1])) j += 2;
    else return j;
  }
}

/** An entry with the lines it was read from (indexes into the text's lines, both included). */
export interface FrontmatterSpan {
  entry: FrontmatterEntry;
  first: number;
  last: number;
  /** A list item under no key: what is left when one device removes a list while another adds to it. */
  orphan?: true;
}

/** The entries of the lines strictly between an opening line and its closing line. */
function readEntries(lines: string[], open: number, close: number): FrontmatterSpan[] {
  const spans: FrontmatterSpan[] = [];
  const push = (entry: FrontmatterEntry, first: number, last: number) => spans.push({ entry, first, last });
  const pushRaw = (first: number, last: number) => {
    for (let k = first; k <= last; k++) push({ kind: "raw", line: lines[k] }, k, k);
  };
  let i = open + 1;
  while (i < close) {
    const head = keyOf(lines[i]);
    if (!head) {
      pushRaw(i, i);
      // A list's items are read with their key, and an indented line after a key as that key's value: an
      // item reaching here belongs to no key.
      if (LIST_ITEM.test(lines[i])) spans[spans.length - 1].orphan = true;
      i++;
      continue;
    }
    const { valueText, comment } = splitComment(head.rest);
    const withComment = (entry: FrontmatterEntry): FrontmatterEntry => (comment && entry.kind === "prop" ? { ...entry, comment } : entry);
    const after = continuationEnd(lines, i + 1, close);
    const listed = valueText === "" && i + 1 < close && LIST_ITEM.test(lines[i + 1]);
    if (!listed && (after > i + 1 || isBlockScalarHeader(valueText))) {
      // A nested map, a block scalar or a plain value carried on over several lines: kept untouched, as
      // an edit of its first line alone would leave the rest to merge into the new value.
      pushRaw(i, after - 1);
      i = after;
      continue;
    }
    if (valueText !== "") {
      push(withComment({ kind: "prop", prop: { key: head.key, value: parseValue(valueText) } }), i, i);
      i++;
      continue;
    }
    let j = i + 1;
    const items: string[] = [];
    while (j < close && LIST_ITEM.test(lines[j])) {
      items.push(unquote(lines[j].replace(LIST_ITEM, "")));
      j++;
    }
    push(withComment({ kind: "prop", prop: { key: head.key, value: listed ? items : null } }), i, j - 1);
    i = j;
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
 * entries join the list, the ones the first block already has are `duplicates`, and so are the later
 * lines of a key that stands twice and list items under no key.
 */
export interface FrontmatterLayout {
  lines: string[];
  /** The opening and closing line of each block, in order; more than one only for such leftovers. */
  blocks: { open: number; close: number }[];
  spans: FrontmatterSpan[];
  duplicates: FrontmatterSpan[];
  end: number;
}

/**
 * A key set on two devices at once comes back twice ("a: 10" and "a: 20"), which other tools refuse. The
 * first in the text's order is the property; the later ones are `duplicates`, the same on every replica.
 * So are list items left under no key.
 */
function splitRepeatedKeys(spans: FrontmatterSpan[]): { kept: FrontmatterSpan[]; repeated: FrontmatterSpan[] } {
  const seen = new Set<string>();
  const kept: FrontmatterSpan[] = [];
  const repeated: FrontmatterSpan[] = [];
  for (const span of spans) {
    // Items whose list was removed meanwhile name no property: they go with the repeats, the same on
    // every replica, and their text is kept in the history first like a repeat's.
    if (span.orphan) repeated.push(span);
    else if (span.entry.kind !== "prop") kept.push(span);
    else if (seen.has(span.entry.prop.key)) repeated.push(span);
    else {
      seen.add(span.entry.prop.key);
      kept.push(span);
    }
  }
  return { kept, repeated };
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
  const { kept, repeated } = splitRepeatedKeys(spans);
  duplicates.push(...repeated);
  let end = 0;
  for (let k = 0; k <= close; k++) end += lines[k].length + 1;
  if (close === lines.length - 1 && !text.endsWith("\n")) end -= 1;
  return { lines, blocks, spans: kept, duplicates, end: Math.min(end, text.length) };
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

export function entryText(entry: FrontmatterEntry): string {
  if (entry.kind === "raw") return entry.line;
  const [first, ...items] = propLines(entry.prop.key, entry.prop.value);
  return [first + (entry.comment ?? ""), ...items].join("\n");
}

function propLines(rawKey: string, value: PropertyValue): string[] {
  const key = writeKey(rawKey);
  if (value === null) return [`${key}:`];
  if (typeof value === "boolean" || typeof value === "number") return [`${key}: ${String(value)}`];
  if (Array.isArray(value)) {
    if (value.length === 0) return [`${key}: []`];
    return [`${key}:`, ...value.map((item) => `  - ${writeScalar(String(item))}`)];
  }
  return [`${key}: ${writeScalar(String(value))}`];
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
