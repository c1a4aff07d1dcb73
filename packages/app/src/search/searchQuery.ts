export interface ParsedSearchQuery {
  /** The free words, joined by single spaces. */
  text: string;
  /** Tag filters, lower case, without "#". */
  tags: string[];
}

/** Splits a search box query into free words and "#tag" filters (a lone "#" is a word). */
export function parseSearchQuery(query: string): ParsedSearchQuery {
  const words: string[] = [];
  const tags: string[] = [];
  for (const word of query.split(/\s+/)) {
    if (word === "") continue;
    if (word.startsWith("#") && word.length > 1) tags.push(word.slice(1).toLowerCase());
    else words.push(word);
  }
  return { text: words.join(" ").trim(), tags };
}

/** A filter matches its own tag and every tag below it ("projet" matches "projet/alpha"). */
export function tagMatchesFilter(tag: string, filter: string): boolean {
  return tag === filter || tag.startsWith(filter + "/");
}
