import { describe, expect, test } from "vitest";
import { CharPool, grown, resized } from "./typedColumns";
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
});
