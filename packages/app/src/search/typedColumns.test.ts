import { describe, expect, test } from "vitest";
import { CharPool, grown, resized, settled } from "./typedColumns";
import { withMovedBuffers } from "../testing/movedBuffers";

const cases = [
  ["Int32Array grown", Int32Array.from([1, -2, 3]), 6],
  ["Uint8Array grown", Uint8Array.from([255, 0, 7]), 4],
  ["Uint16Array shrunk", Uint16Array.from([1, 2, 60000, 4]), 2],
  ["Float64Array grown", Float64Array.from([0.5, 1e300]), 3],
] as const;

describe.each([
  ["copied", false],
  ["moved", true],
])("columns whose buffers are %s", (_, moving) => {
  if (moving) withMovedBuffers();

  test.each(cases)("%s keeps its first numbers, zeros after them", (_, values, length) => {
    const old = values.slice();
    const column = resized(old, length);
    expect(column.constructor).toBe(values.constructor);
    expect([...column]).toEqual(Array.from({ length }, (_, i) => (i < values.length ? values[i] : 0)));
    // Moved: the old column is left empty, never sharing bytes with the new one.
    expect(old.length).toBe(moving ? 0 : values.length);
  });

  test("a pool's strings stay readable as it grows", () => {
    const pool = new CharPool(1);
    const words = ["tarte", "été", "", "漢字", "x".repeat(40)];
    const at = words.map((word) => pool.store(word));
    const read = (i: number) => String.fromCharCode(...pool.units.subarray(at[i], at[i] + words[i].length));
    expect(words.map((_, i) => read(i))).toEqual(words);
    expect(grown(Int32Array.from([5])).length).toBe(2);
  });

  test.each([
    // capacity, used: columns that doubled past what they use give the room back, an eighth and 64 kept
    [4096, 2049, 2049 + 256 + 64],
    [1024, 0, 64],
    // little room left, or little to gain: the same columns, not moved
    [4096, 3500, 4096],
    [64, 10, 64],
  ])("columns of %i holding %i settle to %i", (capacity, used, length) => {
    const cols = [new Int32Array(capacity).map((_, i) => i + 1), new Float64Array(capacity).fill(0.5)] as const;
    const out = settled([...cols], used);
    expect(out.map((col) => col.length)).toEqual([length, length]);
    if (length === capacity) expect(out[0]).toBe(cols[0]);
    expect([...out[0].subarray(0, used)]).toEqual(Array.from({ length: used }, (_, i) => i + 1));
    expect(out[1].subarray(0, used).every((v) => v === 0.5)).toBe(true);
  });

  test("a settled pool keeps its strings and takes more", () => {
    const pool = new CharPool(4096);
    const at = pool.store("ancien");
    pool.settle();
    expect(pool.units.length).toBe(6 + 64);
    const next = pool.store("x".repeat(100));
    expect(String.fromCharCode(...pool.units.subarray(at, at + 6))).toBe("ancien");
    expect(String.fromCharCode(...pool.units.subarray(next, next + 100))).toBe("x".repeat(100));
  });
});
