import SearchableMap from "minisearch/SearchableMap";
import { expect, test } from "vitest";
import { seededRandom } from "../testing/seededRandom";
import { TermTree } from "./termTree";

// The tree must walk its keys in SearchableMap's order after any history of insertions and deletions: that
// order is the order in which a query adds up a document's scores.

const withPrefix = (tree: TermTree, prefix: string) => {
  const out: number[] = [];
  tree.forEachWithPrefix(prefix, (value) => out.push(value));
  return out;
};
const fuzzy = (tree: TermTree, query: string, distance: number) => {
  const out: Array<[number, number]> = [];
  tree.fuzzy(query, distance, (value, d) => out.push([value, d]));
  return out;
};
const theirPrefix = (map: SearchableMap<number>, prefix: string) => [...map.atPrefix(prefix).values()];
const theirFuzzy = (map: SearchableMap<number>, query: string, distance: number) =>
  [...map.fuzzyGet(query, distance).values()].map(([value, d]) => [value, d]);

test.each([1, 2, 3, 4])("keys, prefixes and fuzzy matches come in SearchableMap's order through random changes (seed %i)", (seed) => {
  const rand = seededRandom(seed);
  // Few letters, so that keys share prefixes: labels split on insertion and merge on deletion.
  const letters = ["a", "b", "ab", "é", "ba", "c", "aa", "日"];
  const word = () => Array.from({ length: 1 + Math.floor(rand() * 4) }, () => letters[Math.floor(rand() * letters.length)]).join("");
  // Room for one entry at first: the columns grow through the changes, at every kind of write.
  const tree = new TermTree(1);
  const map = new SearchableMap<number>();
  const keys: string[] = [];
  let next = 0;
  const queries = ["", "a", "ab", "aba", "b", "é", "日", "ca", "abab", "zz", "aab"];
  for (let step = 0; step < 1000; step++) {
    if (rand() < 0.6 || keys.length === 0) {
      const key = word();
      const value = next++;
      tree.set(key, value);
      map.set(key, value);
      if (!keys.includes(key)) keys.push(key);
    } else {
      // Now and then a key the tree does not hold: nothing changes.
      const key = rand() < 0.1 ? word() + "q" : keys.splice(Math.floor(rand() * keys.length), 1)[0];
      tree.delete(key);
      map.delete(key);
    }
    if (step % 25 !== 24 && step > 40) continue;
    for (const query of queries) {
      expect(withPrefix(tree, query), `prefix "${query}" at step ${step}`).toEqual(theirPrefix(map, query));
      for (const distance of [1, 2]) {
        expect(fuzzy(tree, query, distance), `fuzzy "${query}" ±${distance} at step ${step}`).toEqual(theirFuzzy(map, query, distance));
      }
    }
  }
  expect(withPrefix(tree, "").length).toBe(keys.length);
});

test("a key set again keeps its place and takes the new value; deleting every key leaves an empty tree", () => {
  const tree = new TermTree();
  const map = new SearchableMap<number>();
  for (const [key, value] of [["tarte", 1], ["tartine", 2], ["tar", 3], ["pomme", 4], ["tarte", 5]] as const) {
    tree.set(key, value);
    map.set(key, value);
  }
  expect(withPrefix(tree, "")).toEqual([...map.values()]);
  expect(withPrefix(tree, "")).toContain(5);
  expect(withPrefix(tree, "tart")).toEqual(theirPrefix(map, "tart"));
  expect(withPrefix(tree, "tart").sort()).toEqual([2, 5]);
  for (const key of ["tar", "pomme", "tarte", "tartine"]) tree.delete(key);
  expect(withPrefix(tree, "")).toEqual([]);
  expect(fuzzy(tree, "tarte", 2)).toEqual([]);
  // Its freed room is taken again.
  tree.set("poire", 6);
  expect(withPrefix(tree, "p")).toEqual([6]);
});

test("keys read from ranges of one string make the tree that keys given whole make", () => {
  const rand = seededRandom(7);
  const letters = ["a", "b", "ab", "é", "日"];
  const keys = Array.from({ length: 300 }, () =>
    Array.from({ length: 1 + Math.floor(rand() * 5) }, () => letters[Math.floor(rand() * letters.length)]).join(""),
  );
  // As a first build's terms cross between workers: one string, each key followed by a line break.
  const joined = keys.join("\n") + "\n";
  const whole = new TermTree(1);
  const ranged = new TermTree(1);
  let from = 0;
  keys.forEach((key, value) => {
    whole.set(key, value);
    const to = joined.indexOf("\n", from);
    ranged.set(joined, value, -1, from, to);
    from = to + 1;
  });
  for (const query of ["", "a", "ab", "é", "日", "ba"]) expect(withPrefix(ranged, query)).toEqual(withPrefix(whole, query));
  from = 0;
  for (const key of keys) {
    const to = joined.indexOf("\n", from);
    expect(ranged.get(joined, from, to)).toBe(whole.get(key));
    // A range that stops inside a key finds only a key of those characters.
    expect(ranged.get(joined, from, to - 1)).toBe(whole.get(key.slice(0, -1)));
    from = to + 1;
  }
});
