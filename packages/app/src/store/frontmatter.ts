import { getNoteText, touchNote } from "./notes";
import { workspaceDoc } from "./workspaceDoc";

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

function isKeyLine(line: string): boolean {
  if (line === "" || /^[\s:-]/.test(line)) return false;
  return line.includes(":") && !line.includes("\r");
}

export function parseFrontmatter(text: string): FrontmatterParse {
  if (!text.startsWith("---\n") && text.trim() !== "---") return NO_BLOCK;
  const lines = text.split("\n");
  let close = -1;
  for (let i = 1; i < lines.length; i++) {
    const t = lines[i].trim();
    if (t === "---" || t === "...") {
      close = i;
      break;
    }
  }
  if (close < 0) return NO_BLOCK;

  const entries: FrontmatterEntry[] = [];
  let i = 1;
  while (i < close) {
    const line = lines[i];
    if (!isKeyLine(line)) {
      entries.push({ kind: "raw", line });
      i++;
      continue;
    }
    const colon = line.indexOf(":");
    const key = line.slice(0, colon).trim();
    const valueText = line.slice(colon + 1).trim();
    if (valueText !== "") {
      entries.push({ kind: "prop", prop: { key, value: parseValue(valueText) } });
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
      entries.push({ kind: "prop", prop: { key, value: items } });
      i = j;
      continue;
    }
    if (j < close && /^\s+\S/.test(lines[j])) {
      // A nested map or block scalar: carried through untouched.
      entries.push({ kind: "raw", line });
      while (j < close && /^\s+\S/.test(lines[j])) entries.push({ kind: "raw", line: lines[j++] });
      i = j;
      continue;
    }
    entries.push({ kind: "prop", prop: { key, value: null } });
    i++;
  }

  let end = 0;
  for (let k = 0; k <= close; k++) end += lines[k].length + 1;
  if (close === lines.length - 1 && !text.endsWith("\n")) end -= 1;
  return { exists: true, end: Math.min(end, text.length), entries };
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

function entryText(entry: FrontmatterEntry): string {
  if (entry.kind === "raw") return entry.line;
  const { key, value } = entry.prop;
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

/**
 * Replaces a note's properties block with the given entries (an empty list removes the block) and
 * stamps the note, in one transaction.
 */
export function replaceNoteFrontmatter(noteId: string, entries: FrontmatterEntry[]): void {
  const text = getNoteText(noteId);
  if (!text) return;
  workspaceDoc.transact(() => {
    const { end } = parseFrontmatter(text.toString());
    if (end > 0) text.delete(0, end);
    const block = serializeFrontmatter(entries);
    if (block !== "") text.insert(0, block);
    touchNote(noteId);
  });
}
