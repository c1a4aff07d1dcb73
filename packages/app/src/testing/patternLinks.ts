/**
 * The pattern-based reading of wiki links and tags outside code that the scanner of `markdown/stripCode.ts`
 * replaced, kept as it was: links and tags already stored were read by it, so tests compare the scanner
 * with it on every input, and the link-extraction bench times the two side by side.
 */
import { TAG_BODY, isTagName } from "../markdown/tagSyntax";

const fencedBlock = /```[\s\S]*?(?:```|(?![\s\S]))|^[ \t]*~~~[\s\S]*?(?:^[ \t]*~~~|(?![\s\S]))/gm;
const tagPattern = new RegExp(String.raw`(^|\s|\()#(${TAG_BODY})`, "gmu");
const wikiLinkPattern = /\[\[([^\]|\n]+)(?:\|([^\]\n]*))?\]\]/g;

export function patternStripCode(text: string): string {
  const fenced = text.includes("```") || text.includes("~~~") ? text.replace(fencedBlock, " ") : text;
  return fenced.includes("`") ? fenced.replace(/`[^`\n]*`/g, " ") : fenced;
}

export function patternWikiLinks(text: string): string[] {
  if (!text.includes("[[")) return [];
  const found = new Set<string>();
  for (const m of patternStripCode(text).matchAll(wikiLinkPattern)) {
    const target = m[1].trim().replace(/^['"]+|['"]+$/g, "").trim();
    if (target) found.add(target);
  }
  return [...found];
}

export function patternTags(text: string): string[] {
  const blanked = patternStripCode(text)
    .replace(/\]\([^)\n]*\)/g, "] ")
    .replace(/^( {0,3}\[[^\]\n]+\]:)[ \t]*\S+/gm, "$1 ");
  const found = new Set<string>();
  for (const m of blanked.matchAll(tagPattern)) if (isTagName(m[2])) found.add(m[2]);
  return [...found];
}
