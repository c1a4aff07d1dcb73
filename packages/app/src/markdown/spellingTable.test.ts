import { expect, test } from "vitest";
import { hashOfToken } from "./searchTokens";
import { SpellingTable } from "./spellingTable";

const text = "tarte tartine tarte";

test("finds a token from its place in a text, and only the same characters", () => {
  const table = new SpellingTable<string>();
  const tarte = table.add("tarte", hashOfToken("tarte"), "tarte");
  expect(table.find(text, 14, 19, hashOfToken("tarte"))).toBe(tarte);
  expect(table.find(text, 6, 13, hashOfToken("tartine"))).toBeUndefined();
  // A shorter run of the same text, and a run that happens to be given the same hash.
  expect(table.find(text, 0, 4, hashOfToken("tarte"))).toBeUndefined();
  expect(table.find(text, 6, 11, hashOfToken("tarte"))).toBeUndefined();
});

test("tokens that share a hash are told apart, and deleting one keeps the others", () => {
  const table = new SpellingTable<number>();
  const shared = 7;
  const [a, b, c] = ["tarte", "tartine", "pomme"].map((token, i) => table.add(token, shared, i));
  const found = (token: string) => table.find(token, 0, token.length, shared);
  expect([found("tarte"), found("tartine"), found("pomme"), found("poire")]).toEqual([a, b, c, undefined]);
  table.delete("tartine", shared);
  expect([found("tarte"), found("tartine"), found("pomme")]).toEqual([a, undefined, c]);
  table.delete("tarte", shared);
  table.delete("pomme", shared);
  expect(found("pomme")).toBeUndefined();
  // The hash's entry is gone with its last token: it takes a new one as the first.
  const d = table.add("pomme", shared, 3);
  expect(found("pomme")).toBe(d);
});

test("a deleted token is no longer found under its own hash", () => {
  const table = new SpellingTable<string>();
  table.add("zèbre", hashOfToken("zèbre"), "zèbre");
  table.delete("zèbre");
  expect(table.find("zèbre", 0, 5, hashOfToken("zèbre"))).toBeUndefined();
});
