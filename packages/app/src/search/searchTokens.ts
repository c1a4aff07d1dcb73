import MiniSearch from "minisearch";

// Words of the search: runs between white space and punctuation, as the search library splits them, and also
// between the Markdown marks that Unicode files as symbols rather than punctuation. Without them a word in
// backticks ("`permalinks`") or after a fence ("```mermaid") was indexed glued to its marks, and a search for
// its start never found it.
const separators = /[\n\r\p{Z}\p{P}`~=^|+<>]+/u;

/** The tokens of a text, in order (empty strings where the text starts or ends with a separator). */
export const tokenize = (text: string): string[] => text.split(separators);

const wholeSeparator = new RegExp(`^${separators.source}$`, "u");

/**
 * What each unit of the Basic Multilingual Plane is, learnt at its first sight: 0 not yet known, 1 a separator,
 * 2 part of a word (surrogates too). A text uses a few hundred distinct units; testing all 65,536 up front
 * would cost tens of milliseconds at every start.
 */
const unitKinds = new Uint8Array(0x10000);
/** Characters past it (a surrogate pair), by code point. */
const astralSeparators = new Map<number, boolean>();

function unitKind(unit: number): number {
  let kind = unitKinds[unit];
  if (kind === 0) {
    kind = (unit < 0xd800 || unit > 0xdfff) && wholeSeparator.test(String.fromCharCode(unit)) ? 1 : 2;
    unitKinds[unit] = kind;
  }
  return kind;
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
  let from = 0;
  let hash = hashSeed;
  let i = 0;
  while (i < text.length) {
    let width = separatorWidth(text, i);
    if (width === 0) {
      hash = Math.imul(hash ^ text.charCodeAt(i), hashPrime);
      i++;
      continue;
    }
    each(from, i, hash);
    // A run of separators is one cut.
    do i += width;
    while (i < text.length && (width = separatorWidth(text, i)) > 0);
    from = i;
    hash = hashSeed;
  }
  each(from, text.length, hash);
}

/** The width in units of the separator at `i` (two for a surrogate pair), or 0 when none starts there. */
function separatorWidth(text: string, i: number): number {
  const unit = text.charCodeAt(i);
  if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
    const low = text.charCodeAt(i + 1);
    if (low >= 0xdc00 && low <= 0xdfff) return astralSeparator(((unit - 0xd800) << 10) + (low - 0xdc00) + 0x10000) ? 2 : 0;
  }
  return unitKind(unit) === 1 ? 1 : 0;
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
