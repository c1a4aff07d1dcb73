import MiniSearch from "minisearch";
import { expect, test } from "vitest";
import { rankedQuery } from "./rankedQuery";

const options = { fields: ["title", "content", "tags"], boost: { title: 3, tags: 2 }, fuzzy: 0.2 } as const;

function prng(seed: number) {
  return () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 2 ** 32;
  };
}

test("ranks exactly as MiniSearch's own search, scores and order, after adds and removals", () => {
  const rand = prng(9);
  const syllables = ["ma", "mar", "ri", "to", "é", "pon", "ca", "de", "vi", "su", "ra", "ça"];
  const word = () => Array.from({ length: 1 + Math.floor(rand() * 4) }, () => syllables[Math.floor(rand() * syllables.length)]).join("");
  const text = (n: number) => Array.from({ length: n }, word).join(rand() < 0.5 ? " " : ", ");
  type Doc = { id: string; title: string; content: string; tags: string };
  const mini = new MiniSearch<Doc>({
    fields: [...options.fields],
    searchOptions: { boost: options.boost, prefix: true, fuzzy: options.fuzzy, combineWith: "AND" },
  });
  const docs: Doc[] = Array.from({ length: 200 }, (_, i) => ({ id: `d${i}`, title: text(3), content: text(40), tags: text(2) }));
  mini.addAll(docs);
  for (const doc of docs.slice(0, 50)) mini.remove(doc);

  const queries = ["m", "ma", "mar", "é", "marito", "ponca", "maritoé", "ma ri", "vi, su ra", "ça", "zz", "tomaripon", "Ma", "to to"];
  for (let i = 0; i < 30; i++) queries.push(`${word()} ${rand() < 0.5 ? word().slice(0, 2) : ""}`);
  let answered = 0;
  for (const query of queries) {
    const ours = rankedQuery(mini, query, options);
    const theirs = mini.search(query).map((r) => ({ id: r.id, score: r.score }));
    expect(ours, query).toEqual(theirs);
    if (theirs.length > 0) answered++;
  }
  expect(answered).toBeGreaterThan(20);
}, 60_000); // a loaded machine can be slow; this is no timing test
