import MiniSearch from "minisearch";

// Words of the search: runs between white space and punctuation, as the search library splits them, and also
// between the Markdown marks that Unicode files as symbols rather than punctuation. Without them a word in
// backticks ("`permalinks`") or after a fence ("```mermaid") was indexed glued to its marks, and a search for
// its start never found it.
const separators = /[\n\r\p{Z}\p{P}`~=^|+<>]+/u;

/** The tokens of a text, in order (empty strings where the text starts or ends with a separator). */
export const tokenize = (text: string): string[] => text.split(separators);

/** A token's term (lower case), or a falsy value when it makes none: the library's own rule. */
export const processTerm = MiniSearch.getDefault("processTerm") as (term: string) => string | null | undefined | false;
