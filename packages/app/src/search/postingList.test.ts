import { expect, test } from "vitest";
import { PostingLists } from "./postingList";
import { seededRandom } from "../testing/seededRandom";
import { withMovedBuffers } from "../testing/movedBuffers";

// Columns outgrown here are left empty, as engines that move buffers leave them: a stale read fails the suite.
withMovedBuffers();

type Posting = [doc: number, termFrequency: number];

function read(lists: PostingLists, list: number): Posting[] {
  const out: Posting[] = [];
  for (lists.read(list); lists.next(); ) out.push([lists.doc, lists.termFrequency]);
  return out;
}

// Ids and counts across the varints' widths: one byte, two, three, and ids near the top of a short id's range.
const wide: Posting[] = [
  [0, 1],
  [1, 2],
  [63, 1],
  [64, 127],
  [200, 128],
  [16_500, 1],
  [16_600, 70_000],
  [2_000_000, 3],
  [500_000_000, 1],
];

test("reads back the postings pushed, whatever the widths of their ids and counts", () => {
  const lists = new PostingLists(1);
  const list = lists.create();
  for (const [doc, count] of wide) lists.push(list, doc, count);
  expect(read(lists, list)).toEqual(wide);
  expect(lists.length(list)).toBe(wide.length);
});

test.each([
  ["the first", 0],
  ["one of two bytes before one byte", 3],
  ["one whose next distance grows a byte", 4],
  ["a middle one", 6],
  ["the last", wide.length - 1],
])("removing %s leaves the others, and the list takes new postings after its new last", (_, at) => {
  const lists = new PostingLists(1);
  const list = lists.create();
  for (const [doc, count] of wide) lists.push(list, doc, count);
  const left = wide.filter((_, i) => i !== at);
  expect(lists.remove(list, wide[at][0])).toBe(left.length);
  expect(read(lists, list)).toEqual(left);
  // Pushing right after the removed id (allowed only when it was the last) is read back too.
  const after: Posting = [at === wide.length - 1 ? wide[at][0] : 600_000_000, 5];
  lists.push(list, ...after);
  expect(read(lists, list)).toEqual([...left, after]);
});

test("removing an id the list does not hold changes nothing", () => {
  const lists = new PostingLists();
  const list = lists.create();
  for (const [doc, count] of wide) lists.push(list, doc, count);
  for (const absent of [-1, 2, 300, 600_000_000]) expect(lists.remove(list, absent)).toBe(wide.length);
  expect(read(lists, list)).toEqual(wide);
  const empty = lists.create();
  expect(lists.remove(empty, 0)).toBe(0);
  expect(read(lists, empty)).toEqual([]);
});

test("many lists growing, shrinking, dropped and settled in turn keep their own postings as their bytes move", () => {
  const rand = seededRandom(11);
  const lists = new PostingLists(2);
  const model = new Map<number, Posting[]>();
  const next = new Map<number, number>();
  for (let step = 0; step < 20_000; step++) {
    const roll = rand();
    const ids = [...model.keys()];
    const list = ids[Math.floor(rand() * ids.length)];
    if (ids.length < 5 || roll < 0.02) {
      const made = lists.create();
      model.set(made, []);
      next.set(made, 0);
    } else if (roll < 0.04) {
      lists.drop(list);
      model.delete(list);
    } else if (roll < 0.045) {
      // As after a batch of additions: the lists' spare room is given back when large.
      lists.settle();
    } else if (roll < 0.15 && model.get(list)!.length > 0) {
      const postings = model.get(list)!;
      const [doc] = postings.splice(Math.floor(rand() * postings.length), 1)[0];
      expect(lists.remove(list, doc)).toBe(postings.length);
    } else {
      const doc = next.get(list)! + Math.floor(rand() * (rand() < 0.9 ? 20 : 5000));
      const count = rand() < 0.8 ? 1 : 1 + Math.floor(rand() * 300);
      lists.push(list, doc, count);
      model.get(list)!.push([doc, count]);
      next.set(list, doc + 1);
    }
  }
  for (const [list, postings] of model) expect(read(lists, list), `list ${list}`).toEqual(postings);
});

test("a long list keeps its postings through removals anywhere, its first and last included, and pushes between", () => {
  const rand = seededRandom(5);
  const lists = new PostingLists();
  const list = lists.create();
  const model: Posting[] = [];
  let next = 0;
  const push = () => {
    next += 1 + Math.floor(rand() * (rand() < 0.5 ? 3 : 400));
    const posting: Posting = [next, rand() < 0.7 ? 1 : 2 + Math.floor(rand() * 200)];
    lists.push(list, ...posting);
    model.push(posting);
  };
  for (let i = 0; i < 700; i++) push();
  for (let step = 0; model.length > 0; step++) {
    const at = step % 7 === 0 ? 0 : step % 11 === 0 ? model.length - 1 : Math.floor(rand() * model.length);
    const [doc] = model.splice(at, 1)[0];
    expect(lists.remove(list, doc)).toBe(model.length);
    // Absent ids: the one just removed, one past the end.
    expect(lists.remove(list, doc)).toBe(model.length);
    if (step % 5 === 0) push();
    if (step % 50 === 0) expect(read(lists, list), `step ${step}`).toEqual(model);
  }
  expect(read(lists, list)).toEqual([]);
});
