import { expect, test } from "vitest";
import { seededRandom } from "../testing/seededRandom";
import { forEachTokenPlace, hashOfToken, tokenize } from "./searchTokens";

/** The tokens `forEachTokenPlace` gives, cut out, each checked against the hash it came with. */
function placedTokens(text: string): string[] {
  const seen: string[] = [];
  forEachTokenPlace(text, (from, to, hash) => {
    const token = text.slice(from, to);
    expect(hash, `hash of ${JSON.stringify(token)}`).toBe(hashOfToken(token));
    seen.push(token);
  });
  return seen;
}

test.each([
  ["", [""]],
  ["mot", ["mot"]],
  ["`code` fin.", ["", "code", "fin", ""]],
  ["```mermaid\ngraph", ["", "mermaid", "graph"]],
  ["a==b~~c^d|e+f<g>h", ["a", "b", "c", "d", "e", "f", "g", "h"]],
  ["  élan, «vif»  ", ["", "élan", "vif", ""]],
  // A punctuation mark past the Basic Multilingual Plane (a surrogate pair) separates; an emoji does not.
  ["a\u{1039F}b", ["a", "b"]],
  ["x😀y z", ["x😀y", "z"]],
  // A lone surrogate is no separator.
  ["a\uD800b c", ["a\uD800b", "c"]],
])("tokens of %j, as an array or by place", (text, tokens) => {
  expect(tokenize(text)).toEqual(tokens);
  expect(placedTokens(text)).toEqual(tokens);
});

test("tokens by place are the split's tokens over random texts of words, marks and surrogates", () => {
  const rand = seededRandom(31);
  const pieces = ["mot", "Été", "東京", "😀", "\u{1039F}", "\uD83D", "\uDE00", " ", "\u00A0", "\u2028", "\n", "`", "«", "。", "-", "'", "’", "#", "é"];
  for (let round = 0; round < 2000; round++) {
    const text = Array.from({ length: Math.floor(rand() * 12) }, () => pieces[Math.floor(rand() * pieces.length)]).join("");
    expect(placedTokens(text), JSON.stringify(text)).toEqual(tokenize(text));
  }
});

test("every unit of the Basic Multilingual Plane separates by place exactly where the split separates", () => {
  const wrong: string[] = [];
  for (let unit = 0; unit < 0x10000; unit++) {
    const text = `a${String.fromCharCode(unit)}b`;
    let cuts = 0;
    forEachTokenPlace(text, () => cuts++);
    if (cuts !== tokenize(text).length) wrong.push(unit.toString(16));
  }
  expect(wrong).toEqual([]);
});
