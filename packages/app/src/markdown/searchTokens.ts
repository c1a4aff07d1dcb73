import MiniSearch from "minisearch";

// Words of the search: runs between white space and punctuation, as the search library splits them, and also
// between the Markdown marks that Unicode files as symbols rather than punctuation. Without them a word in
// backticks ("`permalinks`") or after a fence ("```mermaid") was indexed glued to its marks, and a search for
// its start never found it.
const separators = /[\n\r\p{Z}\p{P}`~=^|+<>]+/u;

/** The tokens of a text, in order (empty strings where the text starts or ends with a separator). */
export const tokenize = (text: string): string[] => text.split(separators);

const separatorRuns = new RegExp(separators.source, "gu");
const wholeSeparator = new RegExp(`^${separators.source}$`, "u");

/** Separator characters of the Basic Multilingual Plane, by code unit (1: separator); built at first use. */
let separatorUnits: Uint8Array | null = null;
/** Characters past it (a surrogate pair), by code point. */
const astralSeparators = new Map<number, boolean>();

function unitTable(): Uint8Array {
  const table = new Uint8Array(0x10000);
  // One pass of the separators' own pattern over every unit that is a character by itself (surrogates are not).
  let all = "";
  for (let unit = 0; unit < 0x10000; unit++) all += unit >= 0xd800 && unit <= 0xdfff ? "a" : String.fromCharCode(unit);
  for (const m of all.matchAll(separatorRuns)) table.fill(1, m.index, m.index + m[0].length);
  return table;
}

function astralSeparator(codePoint: number): boolean {
  let known = astralSeparators.get(codePoint);
  if (known === undefined) {
    known = wholeSeparator.test(String.fromCodePoint(codePoint));
    astralSeparators.set(codePoint, known);
  }
  return known;
}

/**
 * `tokenize`'s tokens as places in `text`, in order, each with a hash of its characters (`hashOfToken`): a word
 * index can look a token up without cutting it out of the text. Cutting millions of tokens out of a workspace's
 * texts, each a string soon dropped, left the engine's heap several times the size of what it kept.
 */
export function forEachTokenPlace(text: string, each: (from: number, to: number, hash: number) => void): void {
  const units = (separatorUnits ??= unitTable());
  let from = 0;
  let hash = hashSeed;
  let i = 0;
  while (i < text.length) {
    let width = separatorWidth(text, i, units);
    if (width === 0) {
      hash = Math.imul(hash ^ text.charCodeAt(i), hashPrime);
      i++;
      continue;
    }
    each(from, i, hash);
    // A run of separators is one cut.
    do i += width;
    while (i < text.length && (width = separatorWidth(text, i, units)) > 0);
    from = i;
    hash = hashSeed;
  }
  each(from, text.length, hash);
}

/** The width in units of the separator at `i` (two for a surrogate pair), or 0 when none starts there. */
function separatorWidth(text: string, i: number, units: Uint8Array): number {
  const unit = text.charCodeAt(i);
  if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
    const low = text.charCodeAt(i + 1);
    if (low >= 0xdc00 && low <= 0xdfff) return astralSeparator(((unit - 0xd800) << 10) + (low - 0xdc00) + 0x10000) ? 2 : 0;
  }
  return units[unit];
}

const hashSeed = 0x811c9dc5 | 0;
const hashPrime = 0x01000193;

/** The hash `forEachTokenPlace` gives a token (FNV-1a over its UTF-16 units). */
export function hashOfToken(token: string): number {
  let hash = hashSeed;
  for (let i = 0; i < token.length; i++) hash = Math.imul(hash ^ token.charCodeAt(i), hashPrime);
  return hash;
}

/** A token's term (lower case), or a falsy value when it makes none: the library's own rule. */
export const processTerm = MiniSearch.getDefault("processTerm") as (term: string) => string | null | undefined | false;
