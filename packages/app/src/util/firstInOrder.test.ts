import { expect, test } from "vitest";
import { seededRandom } from "../testing/seededRandom";
import { firstInOrder } from "./firstInOrder";

test.each([
  { count: 0, k: 5 },
  { count: 7, k: 10 },
  { count: 40, k: 10 },
  { count: 5_000, k: 37 },
  { count: 5_000, k: 1 },
  { count: 3, k: 0 },
])("the first $k of $count items are a stable sort's first ones", ({ count, k }) => {
  const rand = seededRandom(count + k);
  // Few distinct keys: many equal items, which keep the order they came in.
  const items = Array.from({ length: count }, (_, i) => ({ key: Math.floor(rand() * 50), i }));
  const order = (a: { key: number }, b: { key: number }) => a.key - b.key;
  expect(firstInOrder(items, k, order)).toEqual([...items].sort(order).slice(0, k));
});
