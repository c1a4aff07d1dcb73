import { describe, expect, test } from "vitest";
import { seededRandom } from "../../testing/seededRandom";
import { wordCount } from "./noteDetails";
import { changesOfDelta, recount, type TextChange } from "./wordTally";

/** Applies changes given in the text before them, each with its inserted text. */
function apply(text: string, edits: readonly { from: number; to: number; insert: string }[]): string {
  let out = "";
  let at = 0;
  for (const e of edits) {
    out += text.slice(at, e.from) + e.insert;
    at = e.to;
  }
  return out + text.slice(at);
}

describe("word count after a change", () => {
  test.each<[string, string, { from: number; to: number; insert: string }[]]>([
    ["a letter inside a word", "un deux trois", [{ from: 5, to: 5, insert: "x" }]],
    ["a space splitting a word", "un deux trois", [{ from: 5, to: 5, insert: " " }]],
    ["a space removed, joining two words", "un deux trois", [{ from: 7, to: 8, insert: "" }]],
    ["a word typed at the start", "un deux", [{ from: 0, to: 0, insert: "zéro " }]],
    ["a letter at the end", "un deux", [{ from: 7, to: 7, insert: "s" }]],
    ["everything deleted", "un deux", [{ from: 0, to: 7, insert: "" }]],
    ["text into an empty note", "", [{ from: 0, to: 0, insert: "  a b  " }]],
    ["a line break inside a word", "un\ndeux", [{ from: 4, to: 4, insert: "\n" }]],
    ["two changes in one word", "abcdef gh", [{ from: 1, to: 1, insert: " " }, { from: 3, to: 4, insert: " x " }]],
    ["two changes far apart", "un deux trois quatre", [{ from: 1, to: 1, insert: " " }, { from: 15, to: 20, insert: "" }]],
    ["a no-break space between words", "un deux", [{ from: 2, to: 3, insert: "\u00a0" }]],
  ])("%s", (_name, before, edits) => {
    const after = apply(before, edits);
    const changes: TextChange[] = edits.map((e) => ({ from: e.from, to: e.to, inserted: e.insert.length }));
    expect(recount(wordCount(before), before, after, changes)).toBe(wordCount(after));
  });

  test("follows random edits of a text as a Yjs delta gives them", () => {
    const rand = seededRandom(5);
    const pieces = ["a", " ", "\n", "mot ", " deux mots ", "\t", "x\ny", ""];
    let text = "Un texte de départ\navec des lignes.\n";
    let words = wordCount(text);
    for (let step = 0; step < 2000; step++) {
      const from = Math.floor(rand() * (text.length + 1));
      const del = rand() < 0.4 ? Math.floor(rand() * Math.min(8, text.length - from + 1)) : 0;
      const insert = pieces[Math.floor(rand() * pieces.length)];
      const delta = [
        ...(from ? [{ retain: from }] : []),
        ...(del ? [{ delete: del }] : []),
        ...(insert ? [{ insert }] : []),
      ];
      const after = apply(text, [{ from, to: from + del, insert }]);
      words = recount(words, text, after, changesOfDelta(delta));
      text = after;
      expect(words, `step ${step}`).toBe(wordCount(text));
    }
  });
});
