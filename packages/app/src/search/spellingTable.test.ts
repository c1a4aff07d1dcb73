import { expect, test } from "vitest";
import { hashOfToken } from "./searchTokens";
import { SpellingTable } from "./spellingTable";
import { seededRandom } from "../testing/seededRandom";

const text = "tarte tartine tarte";

test("finds a token from its place in a text, and only the same characters", () => {
  const table = new SpellingTable();
  const tarte = table.add("tarte", hashOfToken("tarte"), 4);
  expect(table.find(text, 14, 19, hashOfToken("tarte"))).toBe(tarte);
  expect(table.termOf(tarte)).toBe(4);
  expect(table.find(text, 6, 13, hashOfToken("tartine"))).toBe(-1);
  // A shorter run of the same text, and a run that happens to be given the same hash.
  expect(table.find(text, 0, 4, hashOfToken("tarte"))).toBe(-1);
  expect(table.find(text, 6, 11, hashOfToken("tarte"))).toBe(-1);
});

test("tokens that share a hash are told apart, and deleting one keeps the others", () => {
  const table = new SpellingTable();
  const shared = 7;
  const [a, b, c] = ["tarte", "tartine", "pomme"].map((token, i) => table.add(token, shared, i));
  const found = (token: string) => table.find(token, 0, token.length, shared);
  expect([found("tarte"), found("tartine"), found("pomme"), found("poire")]).toEqual([a, b, c, -1]);
  table.delete(b);
  expect([found("tarte"), found("tartine"), found("pomme")]).toEqual([a, -1, c]);
  table.delete(a);
  table.delete(c);
  expect(found("pomme")).toBe(-1);
  const d = table.add("pomme", shared, 3);
  expect([found("pomme"), table.termOf(d)]).toEqual([d, 3]);
});

test("through many additions and deletions (the table growing from one slot), each token is found as long as it is in", () => {
  const rand = seededRandom(5);
  const table = new SpellingTable(1);
  const kept = new Map<string, number>();
  for (let step = 0; step < 3000; step++) {
    const token = `${["mot", "Mot", "été", "日本", "x"][Math.floor(rand() * 5)]}${Math.floor(rand() * 400)}`;
    const s = kept.get(token);
    if (s === undefined) {
      kept.set(token, table.add(token, hashOfToken(token), step, -1));
    } else if (rand() < 0.5) {
      table.delete(s);
      kept.delete(token);
    }
  }
  expect(kept.size).toBeGreaterThan(500);
  for (const [token, s] of kept) expect(table.find(`(${token})`, 1, token.length + 1, hashOfToken(token)), token).toBe(s);
  for (const token of ["mot1000", "Mot", "été-1"]) expect(table.find(token, 0, token.length, hashOfToken(token))).toBe(-1);
});

test("a term's spellings are chained, the last added first", () => {
  const table = new SpellingTable();
  const a = table.add("Le", hashOfToken("Le"), 0);
  const b = table.add("le", hashOfToken("le"), 0, a);
  const c = table.add("LE", hashOfToken("LE"), 0, b);
  const chain: number[] = [];
  for (let s = c; s >= 0; s = table.nextOfTerm(s)) chain.push(s);
  expect(chain).toEqual([c, b, a]);
});
