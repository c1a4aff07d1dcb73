import MiniSearch from "minisearch";
import { tokenize } from "./searchTokens";
import { expect, test } from "vitest";
import { QueryCache, rankedQuery } from "./rankedQuery";
import { WordPostings } from "./wordPostings";
import { seededRandom } from "../testing/seededRandom";
import { withMovedBuffers } from "../testing/movedBuffers";

// Columns outgrown here are left empty, as engines that move buffers leave them: a stale read fails the suite.
withMovedBuffers();

const options = { fields: ["title", "content", "tags"], boost: { title: 3, tags: 2 }, fuzzy: 0.2 } as const;

type Doc = { id: string; title: string; content: string; tags: string };

function fixture(seed: number) {
  const rand = seededRandom(seed);
  const syllables = ["ma", "mar", "ri", "to", "é", "pon", "ca", "de", "vi", "su", "ra", "ça"];
  const word = () => {
    const w = Array.from({ length: 1 + Math.floor(rand() * 4) }, () => syllables[Math.floor(rand() * syllables.length)]).join("");
    // Capitalised spellings become the same term as lower-case ones.
    return rand() < 0.1 ? w[0].toUpperCase() + w.slice(1) : w;
  };
  const text = (n: number) => Array.from({ length: n }, word).join(rand() < 0.5 ? " " : ", ");
  const mini = new MiniSearch<Doc>({
    fields: [...options.fields],
    tokenize,
    searchOptions: { boost: options.boost, prefix: true, fuzzy: options.fuzzy, combineWith: "AND" },
  });
  const words = new WordPostings(options.fields.length);
  const values = (d: Doc) => [d.title, d.content, d.tags];
  // Every change goes to both: MiniSearch's own index and ours.
  const index = {
    add: (d: Doc) => (mini.add(d), words.add(d.id, values(d))),
    remove: (d: Doc) => (mini.remove(d), words.remove(d.id)),
  };
  let next = 0;
  const doc = (): Doc => ({ id: `d${next++}`, title: text(3), content: text(40), tags: text(2) });
  const queries = ["m", "ma", "mar", "é", "marito", "ponca", "maritoé", "ma ri", "vi, su ra", "ça", "zz", "tomaripon", "Ma", "to to"];
  for (let i = 0; i < 30; i++) queries.push(`${word()} ${rand() < 0.5 ? word().slice(0, 2) : ""}`);
  return { rand, mini, words, index, doc, queries, word };
}

const theirs = (mini: MiniSearch<Doc>, query: string) => mini.search(query).map((r) => ({ id: r.id, score: r.score }));

test("ranks exactly as MiniSearch's own search, scores and order, after adds and removals", () => {
  const { mini, words, index, doc, queries } = fixture(9);
  const docs = Array.from({ length: 200 }, doc);
  docs.forEach(index.add);
  docs.slice(0, 50).forEach(index.remove);

  let answered = 0;
  for (const query of queries) {
    const expected = theirs(mini, query);
    expect(rankedQuery(words, query, options), query).toEqual(expected);
    if (expected.length > 0) answered++;
  }
  expect(answered).toBeGreaterThan(20);
}, 60_000); // a loaded machine can be slow; this is no timing test

test("with kept prefix expansions, still exactly MiniSearch's answers as the index changes", () => {
  const { rand, mini, words, index, doc, queries, word } = fixture(23);
  const live = Array.from({ length: 150 }, doc);
  live.forEach(index.add);
  const cache = new QueryCache(words);
  // Typing a word letter by letter reuses the shorter prefix's expansion.
  const typed = ["m", "ma", "mar", "mari", "p", "po", "pon", "r", "ri"];

  for (let round = 0; round < 12; round++) {
    for (const query of [...typed, ...queries]) {
      expect(rankedQuery(words, query, options, cache), `${query} in round ${round}`).toEqual(theirs(mini, query));
    }
    // Changes between rounds: new words (terms created, tree nodes split), removed
    // documents (terms deleted, nodes merged), and documents replaced by edited versions.
    for (let i = 0; i < 8; i++) {
      const r = rand();
      if (r < 0.4) {
        const added = { ...doc(), content: `${word()}${word()}x ${word()} marz${round}` };
        index.add(added);
        live.push(added);
      } else if (r < 0.7 && live.length > 20) {
        index.remove(live.splice(Math.floor(rand() * live.length), 1)[0]);
      } else {
        const at = Math.floor(rand() * live.length);
        index.remove(live[at]);
        live[at] = { ...live[at], content: live[at].content + ` ${word()} po${round}` };
        index.add(live[at]);
      }
    }
  }
});
