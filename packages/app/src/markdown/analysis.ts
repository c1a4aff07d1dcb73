import { stripFrontmatter } from "../store/frontmatter";
import { stripCode, strippedLinesHolding } from "./stripCode";
import { TAG_BODY, isTagName } from "./tagSyntax";

export { stripCode };

/** "[[target]]" or "[[target|alias]]" on one line; group 1 is the target. */
export const wikiLinkPattern = /\[\[([^\]|\n]+)(?:\|([^\]\n]*))?\]\]/g;

/** A "#tag" at a line start or after white space or "("; group 2 is the tag. */
export const tagPattern = new RegExp(String.raw`(^|\s|\()#(${TAG_BODY})`, "gmu");

/** An ATX heading line: group 1 the marks, group 2 the text. */
export const headingPattern = /^(#{1,6})[^\S\n]+(.+)$/gm;

export interface HeadingEntry {
  level: number;
  text: string;
  /** 0-based line index in the text. */
  line: number;
}

// Link destinations ("[voir](#intro)", "[id]: #intro") are addresses, not prose: an anchor in
// them must not read as a tag.
function blankLinkTargets(text: string): string {
  return text.replace(/\]\([^)\n]*\)/g, "] ").replace(/^( {0,3}\[[^\]\n]+\]:)[ \t]*\S+/gm, "$1 ");
}

function cleanLinkTarget(raw: string): string {
  return raw.trim().replace(/^['"]+|['"]+$/g, "").trim();
}

/** Distinct wiki-link targets outside code, in order of first appearance. */
export function extractWikiLinks(text: string): string[] {
  // Removing code only ever takes text away (a span becomes a space), so it cannot make a "[[" appear.
  if (!text.includes("[[")) return [];
  const found = new Set<string>();
  // A link never spans a line feed, so only the lines holding "[[" are read.
  for (const line of strippedLinesHolding(text, "[[")) {
    for (const m of line.matchAll(wikiLinkPattern)) {
      const target = cleanLinkTarget(m[1]);
      if (target) found.add(target);
    }
  }
  return [...found];
}

/** Distinct tags outside code and link targets, case kept, in order of first appearance. */
export function extractTags(text: string): string[] {
  const found = new Set<string>();
  // Neither a tag nor a link target spans a line feed, so only the lines holding "#" are read.
  for (const line of strippedLinesHolding(text, "#")) {
    for (const m of blankLinkTargets(line).matchAll(tagPattern)) {
      if (isTagName(m[2])) found.add(m[2]);
    }
  }
  return [...found];
}

const HEADING_LINE = /^(#{1,6})[^\S\r\n]+([^\r\n]+)$/;

/** The outline: ATX headings outside fenced code, wiki links shown by their target. */
export function extractHeadings(text: string): HeadingEntry[] {
  const headings: HeadingEntry[] = [];
  // The fence that opened the current block: only a fence of the same kind closes it.
  let inCode: string | null = null;
  text.split("\n").forEach((line, index) => {
    const fence = /^(```|~~~)/.exec(line.trim())?.[1];
    if (fence && (inCode === null || inCode === fence)) {
      inCode = inCode === null ? fence : null;
      return;
    }
    if (inCode !== null) return;
    const m = HEADING_LINE.exec(line);
    if (!m) return;
    headings.push({
      level: m[1].length,
      text: m[2].replace(wikiLinkPattern, (_all, target: string) => target.trim()),
      line: index,
    });
  });
  return headings;
}

/** Cuts to `max` characters plus "…", never between the two halves of a surrogate pair. */
function cut(text: string, max: number): string {
  if (text.length <= max) return text;
  let end = max;
  const code = text.charCodeAt(end - 1);
  if (code >= 0xd800 && code <= 0xdbff) end -= 1;
  return text.slice(0, end) + "…";
}

/** Raw text first taken per character of an excerpt: marks, code and addresses take room of their own. */
const rawPerExcerptChar = 16;

/**
 * A plain-text excerpt: no front matter, code, Markdown marks, images or link addresses. The marks are
 * removed from a start of the body that grows until it gives twice the excerpt, not from the whole body:
 * the excerpt shows only its first characters, and the patterns over a note of 50 MB took seconds.
 */
export function noteExcerpt(text: string, max = 160): string {
  const body = stripFrontmatter(text);
  for (let take = Math.max(4096, max * rawPerExcerptChar); ; take *= 4) {
    const whole = take >= body.length;
    const plain = plainText(whole ? body : body.slice(0, take));
    if (whole || plain.length > 2 * max) return cut(plain, max);
  }
}

function plainText(markdown: string): string {
  return stripCode(markdown)
    .replace(headingPattern, "$2")
    .replace(wikiLinkPattern, (_all, target: string) => target.trim())
    .replace(/[*_>`~]/g, "")
    .replace(/!\[[^\]]*\]\([^)]*\)/g, "")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\s+/g, " ")
    .trim();
}

/** One line of raw text around the first occurrence of `term` (any case), else the excerpt. */
export function matchSnippet(text: string, term: string, context = 80): string {
  const needle = term.toLowerCase();
  const at = needle.trim() ? text.toLowerCase().indexOf(needle) : -1;
  if (at < 0) return noteExcerpt(text);
  const start = Math.max(0, at - context);
  const end = Math.min(text.length, at + term.length + context);
  const window = text.slice(start, end).replace(/\s+/g, " ").trim();
  return (start > 0 ? "…" : "") + window + (end < text.length ? "…" : "");
}
