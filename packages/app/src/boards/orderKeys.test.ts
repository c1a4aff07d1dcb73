import { describe, expect, test } from "vitest";
import { indexKey, keyBetween } from "./orderKeys";

describe("order keys", () => {
  const cases: [string | null, string | null][] = [
    [null, null], ["i", null], [null, "i"], ["i", "j"], ["i", "i0001"], ["0000i", "0001i"], ["0001", "0001i"],
    [null, "0000i"], ["zzz", null], ["a", "a1"], [indexKey(3), null],
  ];
  test.each(cases)("between %s and %s", (a, b) => {
    for (let i = 0; i < 20; i++) {
      const k = keyBetween(a, b);
      if (a !== null) expect(k > a).toBe(true);
      if (b !== null) expect(k < b).toBe(true);
      expect(k.endsWith("0")).toBe(false);
    }
  });

  test("keys from earlier lists sort by index, before any key drawn after the last of them", () => {
    const old = [0, 1, 35, 36, 1000].map(indexKey);
    expect([...old].sort()).toEqual(old);
    expect(keyBetween(old.at(-1)!, null) > old.at(-1)!).toBe(true);
  });

  test("many inserts at the start, the end and one spot stay ordered and short", () => {
    const list: string[] = [];
    const insert = (i: number) => list.splice(i, 0, keyBetween(list[i - 1] ?? null, list[i] ?? null));
    for (let n = 0; n < 300; n++) insert(n % 3 === 0 ? 0 : n % 3 === 1 ? list.length : Math.min(1, list.length));
    expect([...list].sort()).toEqual(list);
    expect(new Set(list).size).toBe(list.length);
    expect(Math.max(...list.map((k) => k.length))).toBeLessThan(40);
  });

  test("equal neighbours (concurrent writes of old data) still give a key after the first", () => {
    expect(keyBetween("m", "m") > "m").toBe(true);
  });
});
