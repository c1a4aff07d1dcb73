import { expect, test } from "vitest";
import { sortByKey } from "./columnSort";
import { seededRandom } from "../testing/seededRandom";

test.each([
  ["nothing", []],
  ["one id", [4]],
  ["two out of order", [9, 2]],
  ["already sorted", [1, 2, 3, 4, 5, 6, 7]],
  ["reversed", [7, 6, 5, 4, 3, 2, 1, 0]],
])("sorts %s by the keys' order, leaving the ids past the count alone", (_, order: number[]) => {
  // Id i's key is 100 - i: sorting by key reverses the ids' own order.
  const keys = Int32Array.from({ length: 10 }, (_, i) => 100 - i);
  const ids = Int32Array.from([...order, -7]);
  sortByKey(ids, order.length, keys);
  expect([...ids]).toEqual([...[...order].sort((a, b) => b - a), -7]);
});

test("sorts thousands of ids by random distinct keys as a comparator sort does", () => {
  const rand = seededRandom(3);
  const keys = Int32Array.from({ length: 5000 }, (_, i) => i * 7);
  for (let i = keys.length - 1; i > 0; i--) {
    const j = Math.floor(rand() * (i + 1));
    [keys[i], keys[j]] = [keys[j], keys[i]];
  }
  const ids = Int32Array.from({ length: 3000 }, (_, i) => (i * 37) % 5000);
  const expected = [...ids].sort((a, b) => keys[a] - keys[b]);
  sortByKey(ids, ids.length, keys);
  expect([...ids]).toEqual(expected);
});
