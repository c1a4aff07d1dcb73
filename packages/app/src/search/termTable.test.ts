import { expect, test } from "vitest";
import { TermTable } from "./termTable";
import { CharPool } from "./typedColumns";

// A term made of one run of characters longer than a call's arguments may be, accents and CJK.
const long = "ab".repeat(40_000);
const keys = ["tarte", "été", "漢字", long];

test.each(keys.map((key) => [key.length, key]))("a key of %i characters reads back whole, by length and prefix", (_, key) => {
  const terms = new TermTable(1);
  terms.set(3, "autre");
  terms.set(0, key);
  expect(terms.keyOf(0)).toBe(key);
  expect(terms.keyLength(0)).toBe(key.length);
  for (const prefix of [key.slice(0, 1), key.slice(0, 3), key]) expect(terms.startsWith(0, prefix)).toBe(true);
  for (const other of [key + "s", "x" + key.slice(1), "autre"]) expect(terms.startsWith(0, other)).toBe(false);
  expect(terms.firstSpelling[0]).toBe(-1);
});

test("a key whose characters the shared pool already holds reads them there, and a reused id keeps others' intact", () => {
  const pool = new CharPool(4);
  const at = pool.store("pomme");
  const terms = new TermTable(2, pool);
  terms.set(0, "pomme", at);
  expect(terms.charsOf(0)).toBe(at);
  terms.set(1, "poire");
  // Term 0 is forgotten and its id given to a shorter key: the characters at `at` are someone else's too.
  terms.set(0, "kiwi");
  expect([terms.keyOf(0), terms.keyOf(1)]).toEqual(["kiwi", "poire"]);
  expect(String.fromCharCode(...pool.units.subarray(at, at + 5))).toBe("pomme");
});
