import MiniSearch from "minisearch";
import { tokenize } from "./searchTokens";
import { expect, test } from "vitest";
import { WordPostings } from "./wordPostings";
import { seededRandom } from "../testing/seededRandom";
import { withMovedBuffers } from "../testing/movedBuffers";

// Columns outgrown here are left empty, as engines that move buffers leave them: a stale read fails the suite.
withMovedBuffers();

interface Doc {
  id: string;
  title: string;
  content: string;
}
const fields = ["title", "content"];

/** What MiniSearch's serialised index holds, read from ours in the same shape: terms in tree order. */
function asMiniSearchHolds(words: WordPostings) {
  const index: Array<[string, Record<string, Record<string, number>>]> = [];
  for (const id of words.termsInTreeOrder()) {
    const term = words.terms.keyOf(id);
    const data: Record<string, Record<string, number>> = {};
    for (let field = 0; field < words.fieldCount; field++) {
      words.forEachPosting(id, field, (doc, count) => ((data[field] ??= {})[doc] = count));
    }
    index.push([term, data]);
  }
  return { documentCount: words.documentCount, nextId: words.nextId, averageFieldLength: words.averageLengths, index };
}

function theirs(mini: MiniSearch<Doc>) {
  const { documentCount, nextId, averageFieldLength, index } = mini.toJSON();
  return { documentCount, nextId, averageFieldLength, index };
}

test("holds what MiniSearch's index holds (terms in tree order, postings, lengths) through additions and removals", () => {
  const mini = new MiniSearch<Doc>({ fields, tokenize });
  const words = new WordPostings(fields.length);
  const both = {
    add: (d: Doc) => (mini.add(d), words.add(d.id, [d.title, d.content])),
    remove: (d: Doc) => (mini.remove(d), words.remove(d.id)),
  };
  const docs: Doc[] = [
    // Spellings of one term ("Tarte", "tarte"), a term in both fields, separators at both ends.
    { id: "a", title: "Tarte tarte", content: "pomme Pomme poire tarte" },
    { id: "b", title: "Poire", content: ", une poire, une seule." },
    { id: "c", title: "Mot unique", content: "zèbre" },
    { id: "e", title: "", content: "tartelette tartine tarte pommeraie" },
  ];
  const steps: Array<() => void> = [
    () => docs.forEach(both.add),
    // The only note with "zèbre" goes: the term leaves the tree; adding it again creates it anew.
    () => both.remove(docs[2]),
    () => both.add({ id: "d", title: "Zèbre", content: "zèbre zèbre pomme" }),
    // Terms sharing prefixes leave one by one: tree nodes merge.
    () => both.remove(docs[3]),
    () => both.remove(docs[0]),
    () => both.add({ id: "a", title: "Tarte", content: "tarte fine TARTINE" }),
    () => both.remove(docs[1]),
  ];
  for (const [i, step] of steps.entries()) {
    step();
    expect(asMiniSearchHolds(words), `after step ${i}`).toEqual(theirs(mini));
  }
});

function randomDocs(seed: number, count: number): Doc[] {
  const rand = seededRandom(seed);
  const syllables = ["ma", "mar", "ri", "to", "é", "pon", "ca", "Ma", "ÉTÉ", "vi"];
  const word = () => Array.from({ length: 1 + Math.floor(rand() * 3) }, () => syllables[Math.floor(rand() * syllables.length)]).join("");
  const text = (n: number) => Array.from({ length: n }, word).join(rand() < 0.5 ? " " : ". ");
  return Array.from({ length: count }, (_, i) => ({ id: `n${seed}-${i}`, title: text(2), content: text(25) }));
}

test.each([2, 3])("a build split over %i indexes and merged in order holds what one index built in one go holds", (parts) => {
  const docs = randomDocs(parts, 120);
  const mini = new MiniSearch<Doc>({ fields, tokenize });
  docs.forEach((d) => mini.add(d));
  const shards = Array.from({ length: parts }, () => new WordPostings(fields.length));
  docs.forEach((d, i) => shards[Math.floor((i * parts) / docs.length)].add(d.id, [d.title, d.content]));
  const [merged, ...rest] = shards;
  for (const shard of rest) merged.merge(shard.exportWords());
  expect(asMiniSearchHolds(merged)).toEqual(theirs(mini));

  // The merged index goes on like any other: removals find the merged spellings and postings.
  for (const d of [docs[0], docs[70], docs[119], docs[45]]) {
    mini.remove(d);
    merged.remove(d.id);
  }
  for (const d of randomDocs(parts + 10, 5)) {
    mini.add(d);
    merged.add(d.id, [d.title, d.content]);
  }
  expect(asMiniSearchHolds(merged)).toEqual(theirs(mini));
});

test("a removed note's terms leave the tree in the order of their last occurrence, as in MiniSearch", () => {
  // "t" occurs first before "po" and last after it: the tree's order after the removal tells the two apart.
  const docs: Doc[] = [
    { id: "a", title: "", content: "pomme tar tar" },
    { id: "b", title: "T", content: "tartine t po t" },
    { id: "c", title: "", content: "pomme tar ta" },
  ];
  const mini = new MiniSearch<Doc>({ fields, tokenize });
  const words = new WordPostings(fields.length);
  for (const d of docs) {
    mini.add(d);
    words.add(d.id, [d.title, d.content]);
  }
  mini.remove(docs[1]);
  words.remove("b");
  expect(asMiniSearchHolds(words)).toEqual(theirs(mini));
});

test("an index whose tables gave back their room after a build holds what MiniSearch holds as it grows again", () => {
  const mini = new MiniSearch<Doc>({ fields, tokenize });
  const words = new WordPostings(fields.length);
  const rand = seededRandom(7);
  // Thousands of distinct terms, so that every table doubles past its first size before it settles.
  const doc = (i: number): Doc => ({
    id: `d${i}`,
    title: `titre${i} commun`,
    content: Array.from({ length: 12 }, () => `mot${Math.floor(rand() * 9000)}`).join(" "),
  });
  const add = (d: Doc) => (mini.add(d), words.add(d.id, [d.title, d.content]));
  const first = Array.from({ length: 400 }, (_, i) => doc(i));
  first.forEach(add);
  words.settle();
  expect(asMiniSearchHolds(words)).toEqual(theirs(mini));
  for (const d of first.slice(0, 50)) {
    mini.remove(d);
    words.remove(d.id);
  }
  Array.from({ length: 400 }, (_, i) => doc(400 + i)).forEach(add);
  words.settle();
  expect(asMiniSearchHolds(words)).toEqual(theirs(mini));
});
