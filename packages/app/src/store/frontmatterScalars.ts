/**
 * Reading and writing one front-matter value: the scalar after a key's colon, its quotes, its list form,
 * and the comment that may follow it on the same line.
 */

export type PropertyValue = null | boolean | number | string | string[];

const NUMBER_FORM = /^-?\d+(\.\d+)?$/;
/** "|" or ">" with an optional chomping mark and indentation digit, in either order: a block scalar's header. */
const BLOCK_SCALAR = /^[|>](?:[+-]?[1-9]?|[1-9][+-])$/;

/**
 * Number-looking text is read as a number only when writing that number gives the same text back:
 * "0612345678", "01000", "1.10" or integers beyond 2^53 would otherwise be silently changed by the
 * first rewrite of an unrelated property.
 */
export function asRoundTripNumber(text: string): number | null {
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

export function isBlockScalarHeader(valueText: string): boolean {
  return BLOCK_SCALAR.test(valueText);
}

export function parseValue(text: string): PropertyValue {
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

/** Where a quoted value's closing quote is, or -1: "" and '' double their quote, "\x" escapes. */
function closingQuote(text: string, open: number): number {
  const q = text[open];
  for (let i = open + 1; i < text.length; i++) {
    if (q === '"' && text[i] === "\\") i++;
    else if (text[i] === q) {
      if (q === "'" && text[i + 1] === "'") i++;
      else return i;
    }
  }
  return -1;
}

/**
 * Splits what follows a key's colon into the value text (trimmed) and a trailing comment kept exactly as
 * written, its leading blanks included. As in YAML a comment starts at a "#" that follows a blank (or
 * starts the value), outside quotes: "C#" and "page#ancre" are values, "2026-11-18 # échéance" is a date.
 */
export function splitComment(rest: string): { valueText: string; comment: string } {
  const start = rest.length - rest.trimStart().length;
  let from = start;
  if (rest[start] === '"' || rest[start] === "'") {
    const close = closingQuote(rest, start);
    if (close > 0) from = close + 1;
  }
  for (let i = from; i < rest.length; i++) {
    if (rest[i] !== "#") continue;
    if (i === start || /\s/.test(rest[i - 1])) {
      let cut = i;
      while (cut > 0 && /\s/.test(rest[cut - 1])) cut--;
      return { valueText: rest.slice(0, cut).trim(), comment: rest.slice(cut) };
    }
  }
  return { valueText: rest.trim(), comment: "" };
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
