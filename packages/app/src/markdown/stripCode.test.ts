import { describe, expect, test } from "vitest";
import { patternStripCode, patternTags, patternWikiLinks } from "../testing/patternLinks";
import { seededRandom } from "../testing/seededRandom";
import { extractTags, extractWikiLinks } from "./analysis";
import { stripCode } from "./stripCode";

function expectSameAsReference(text: string): void {
  // The text goes into each message, so a failure shows the input that broke it.
  expect(stripCode(text), JSON.stringify(text)).toBe(patternStripCode(text));
  expect(extractWikiLinks(text), JSON.stringify(text)).toEqual(patternWikiLinks(text));
  expect(extractTags(text), JSON.stringify(text)).toEqual(patternTags(text));
}

describe("code removal gives what the pattern-based removal gave", () => {
  test.each([
    ["a backquote fence opens mid-line", "texte ```[[A]]``` [[B]]"],
    ["a tilde fence opens only at a line start", "x ~~~ [[A]]\n~~~\n[[B]]\n~~~\n[[C]]"],
    ["an indented tilde fence, closed by an indented one", " \t~~~\n[[A]]\n\t ~~~ fin [[B]]"],
    ["a tilde fence closer is not searched for on the opener's line", "~~~ ~~~ [[A]]\n[[B]]"],
    ["a backquote fence holds a tilde fence", "```\n~~~\n```\n[[A]]\n~~~\n[[B]]"],
    ["a tilde fence holds a backquote fence", "~~~\n```\n~~~\n[[A]]\n```\n[[B]]"],
    ["an unclosed backquote fence runs to the end", "[[A]] ```\n[[B]]\n#t"],
    ["an unclosed tilde fence runs to the end", "#a\n~~~\n#b [[B]]"],
    ["four tildes and four backquotes", "~~~~\n[[A]]\n~~~~\n````[[B]]````[[C]]"],
    ["a span inside a target becomes one space", "[[a `b` c]] [[d ``e]]"],
    ["spans do not cross a line feed but cross a carriage return", "`[[A]]\n` `[[B]]\r` [[C]]"],
    ["a span opened after a block is joined through it", "`a```x```b` [[A]] `c"],
    ["line starts after \\r, \\u2028 and \\u2029", "a\r~~~\r[[A]]\u2028~~~\u2029~~~[[B]]"],
    ["marks at the very end", "[[A]]~~~\n~~~"],
    ["a fence right after a closed tilde fence", "~~~\nx\n~~~```[[A]]```[[B]]"],
    ["tags beside spans and link targets", "#a `#b` [x](#c) `x`#d (#e)\n[r]: #f\n#g"],
    ["empty text", ""],
  ])("%s", (_name, text) => {
    expectSameAsReference(text);
  });

  test("many seeded random texts built from the tricky pieces", () => {
    const pieces = [
      "```", "````", "~~~", "~~~~", "`", "``", "[[", "]]", "|", "\n", "\n", "\n", "\r", "\r\n", "\u2028", "\u2029",
      "#tag", "#é/x", "#12", "(", ")", "[", "](", "]:", "'", '"', " ", " ", "  ", "\t", "a", "bc", "Idée", "日本",
      "ç", "x", "#",
      // Whole links too, or links outside code would be too rare for the comparison to mean much.
      "[[a]]", "[[ 'Idée' ]]", "[[b|c]]", "[[a `b` c]]",
    ];
    const random = seededRandom(20261216);
    const texts = Array.from({ length: 20000 }, () => {
      const length = Math.floor(random() * 40);
      return Array.from({ length }, () => pieces[Math.floor(random() * pieces.length)]).join("");
    });
    // Not only the easy answers: a fair share of the texts must hold links and tags outside code and
    // code that changes them, or the comparison proves little.
    const withLinks = texts.filter((text) => patternWikiLinks(text).length > 0).length;
    const withTags = texts.filter((text) => patternTags(text).length > 0).length;
    const changedByCode = texts.filter((text) => patternStripCode(text) !== text).length;
    expect(Math.min(withLinks, withTags, changedByCode)).toBeGreaterThan(1000);
    for (const text of texts) expectSameAsReference(text);
  });
});
