import MiniSearch from "minisearch";

// Words of the search: runs between white space and punctuation, as the search library splits them, and also
// between the Markdown marks that Unicode files as symbols rather than punctuation. Without them a word in
// backticks ("`permalinks`") or after a fence ("```mermaid") was indexed glued to its marks, and a search for
// its start never found it.
const separators = /[\n\r\p{Z}\p{P}`~=^|+<>]+/u;

/** The tokens of a text, in order (empty strings where the text starts or ends with a separator). */
export const tokenize = (text: string): string[] => text.split(separators);

const separatorRuns = new RegExp(separators.source, "gu");

/**
 * Calls `each` with the tokens `tokenize` gives, in order, without making their array: a large note's array
 * of tokens is hundreds of thousands of strings alive at once, where one at a time they are short-lived.
 */
export function forEachToken(text: string, each: (token: string) => void): void {
  separatorRuns.lastIndex = 0;
  let from = 0;
  for (let m = separatorRuns.exec(text); m !== null; m = separatorRuns.exec(text)) {
    each(text.slice(from, m.index));
    from = m.index + m[0].length;
  }
  each(text.slice(from));
}

/** A token's term (lower case), or a falsy value when it makes none: the library's own rule. */
export const processTerm = MiniSearch.getDefault("processTerm") as (term: string) => string | null | undefined | false;
