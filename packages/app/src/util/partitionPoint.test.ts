import { expect, test } from "vitest";
import { seededRandom } from "../testing/seededRandom";
import { partitionPoint } from "./partitionPoint";

test.each<[string, number[], number, number]>([
  ["empty list", [], 5, 0],
  ["before everything", [2, 4, 6], 1, 0],
  ["past everything", [2, 4, 6], 9, 3],
  ["on an element: its own index", [2, 4, 6], 4, 1],
  ["between two elements", [2, 4, 6], 5, 2],
  ["runs of equal elements: the first of the run", [1, 3, 3, 3, 8], 3, 1],
])("%s", (_name, sorted, target, index) => {
  expect(partitionPoint(sorted.length, (i) => sorted[i] < target)).toBe(index);
});

test("agrees with a scan on every target of random sorted lists", () => {
  const rand = seededRandom(3);
  for (let round = 0; round < 200; round++) {
    const list = Array.from({ length: Math.floor(rand() * 20) }, () => Math.floor(rand() * 10)).sort((a, b) => a - b);
    for (let target = -1; target <= 11; target++) {
      const scan = list.findIndex((v) => v >= target);
      expect(partitionPoint(list.length, (i) => list[i] < target)).toBe(scan < 0 ? list.length : scan);
    }
  }
});
