import { describe, expect, test, vi } from "vitest";
import { extractHeadings, extractTags, extractWikiLinks, matchSnippet, noteExcerpt, stripCode } from "./analysis";
import { renderMarkdown } from "./renderer";

describe("extractWikiLinks", () => {
  test.each([
    ["quotes and spaces stripped; an alias gives the same target once", "[[ 'Projet' ]] puis [[Projet|le projet]]", ["Projet"]],
    ["order of first appearance, exact duplicates dropped", "[[B]] [[A]] [[B]] [[a]]", ["B", "A", "a"]],
    ["double quotes", '[["Idées"]]', ["Idées"]],
    ["not in inline code or fenced blocks", "`[[X]]` [[Y]]\n```\n[[Z]]\n```\n[[W]]", ["Y", "W"]],
    ["an unclosed fence hides every later link", "[[A]]\n```\n[[B]]\n[[C]]", ["A"]],
    ["not in a tilde fence", "[[A]]\n~~~\n[[B]]\n~~~\n[[C]]", ["A", "C"]],
    ["a tilde fence holding backquotes ends at its own fence", "~~~\n```\n[[B]]\n~~~\n[[C]]", ["C"]],
    ["an unclosed tilde fence hides every later link", "[[A]]\n  ~~~ js\n[[B]]", ["A"]],
    ["a strike-through is no fence", "~~[[A]]~~ et ~~~ [[B]]", ["A", "B"]],
    ["no line feed inside, no empty target", "[[a\nb]] [[|x]] [[]]", []],
  ])("%s", (_name, text, links) => {
    expect(extractWikiLinks(text)).toEqual(links);
  });
});

describe("extractTags", () => {
  test.each([
    ["digits only is no tag, letter and digit is", "#123 #a1 #2024", ["a1"]],
    ["levels joined by /, trailing / left out", "#projet/alpha #projet/ #x//y", ["projet/alpha", "projet", "x"]],
    ["case kept: two tags", "#Idée #idée", ["Idée", "idée"]],
    ["after ( and at line starts; two tags one space apart", "(#a) #b #c\n#d", ["a", "b", "c", "d"]],
    ["glued to a word or a previous tag", "C#x #e#f mot#g", ["e"]],
    ["code spans and fenced blocks hide tags", "`#a` #b\n```\n#c\n```\n#d", ["b", "d"]],
    ["tilde fences hide tags", "#b\n~~~python\n#c\n~~~\n#d", ["b", "d"]],
    ["an in-page link target is no tag", "[voir](#intro) et ![i](#img) #vrai", ["vrai"]],
    ["a reference definition's target is no tag", "[r]: #ancre\n #ok", ["ok"]],
    ["headings' marks are no tags, their words are", "## Titre #t", ["t"]],
    ["scripts other than Latin", "#日本 #été_2024-b", ["日本", "été_2024-b"]],
  ])("%s", (_name, text, tags) => {
    expect(extractTags(text)).toEqual(tags);
  });

  test("each tag chip the renderer draws is a tag extraction finds", () => {
    const text = "#projet/ #a//b (#c/d/) #é/ #1/2 x #e_f-g\n- #h/i";
    const chips = [...renderMarkdown(text).matchAll(/data-tag="([^"]*)"/g)].map((m) => m[1]);
    expect(chips).toEqual(["projet", "a", "c/d", "é", "1/2", "e_f-g", "h/i"]);
    expect(extractTags(text)).toEqual(chips);
  });
});

test.each([
  ["fenced blocks and spans become one space", "a```x\ny```b `c` d", "a b   d"],
  ["shortest fenced run each time", "```1```k```2```", " k "],
  ["unclosed fence runs to the end", "a ```b\nc", "a  "],
  ["spans do not cross lines", "`a\nb`", "`a\nb`"],
])("stripCode: %s", (_name, text, out) => {
  expect(stripCode(text)).toBe(out);
});

test("extractHeadings: levels, lines, wiki-link targets, code and malformed lines skipped", () => {
  const text = [
    "# Un [[Cible|alias]]", // 0
    "texte", // 1
    "```", // 2
    "## Dans le code", // 3
    "```", // 4
    "  ## Indenté", // 5
    "#Collé", // 6
    "###### Six", // 7
    "####### Sept", // 8
    "## Fin windows\r", // 9
    "### Trois  #tag", // 10
    "~~~", // 11
    "## Dans un bloc tilde", // 12
    "```", // 13
    "## Toujours dans le bloc", // 14
    "~~~", // 15
    "## Après", // 16
  ].join("\n");
  expect(extractHeadings(text)).toEqual([
    { level: 1, text: "Un Cible", line: 0 },
    { level: 6, text: "Six", line: 7 },
    { level: 3, text: "Trois  #tag", line: 10 },
    { level: 2, text: "Après", line: 16 },
  ]);
});

describe("noteExcerpt", () => {
  test.each([
    ["front matter only", "---\ntitle: x\n---\n", 160, ""],
    [
      "marks, code, headings, links and images removed",
      "---\na: 1\n---\n# Titre\n\n> **Gras** _it_ ~~b~~ [[Cible|alias]]\n```\ncode\n```\n![img](x.png) [lien](https://a.fr) `c`",
      160,
      "Titre Gras it b Cible lien",
    ],
    ["cut with an ellipsis", "mot ".repeat(10), 9, "mot mot m…"],
    ["never splits a surrogate pair", "ab😀cd", 3, "ab…"],
    // Long notes: the excerpt comes from a start of the body, grown until it gives enough plain text.
    [
      "a long note",
      "---\na: 1\n---\n# Titre\n\n" + "Un **paragraphe** de [texte](https://a.fr). ".repeat(100_000),
      160,
      ("Titre " + "Un paragraphe de texte. ".repeat(10)).slice(0, 160) + "…",
    ],
    [
      "code longer than the start first taken",
      "```\n" + "code\n".repeat(5000) + "```\nAprès le code, " + "suite ".repeat(1000),
      40,
      "Après le code, suite suite suite suite s…",
    ],
    ["code never closed hides the rest", "Avant\n```\n" + "x\n".repeat(10_000), 160, "Avant"],
  ])("%s", (_name, text, max, out) => {
    expect(noteExcerpt(text, max)).toBe(out);
  });

  test("a long note's patterns go over a start of its text, never all of it", () => {
    const text = "Un **paragraphe** de [texte](https://a.fr). ".repeat(100_000);
    const replace = vi.spyOn(String.prototype, "replace");
    try {
      expect(noteExcerpt(text)).toBe("Un paragraphe de texte. ".repeat(7).slice(0, 160) + "…");
      const longest = Math.max(...replace.mock.contexts.map((s) => String(s).length));
      expect(longest).toBeGreaterThan(0);
      expect(longest).toBeLessThan(text.length / 10);
    } finally {
      replace.mockRestore();
    }
  });

  test("a 200-character paragraph gives its first 160 characters and …", () => {
    const text = "abcdefghij".repeat(20);
    expect(noteExcerpt(text)).toBe(text.slice(0, 160) + "…");
  });
});

test.each([
  ["near the start: no leading …", "Bonjour tout le monde, ceci est long", "TOUT", 10, "Bonjour tout le monde,…"],
  ["in the middle, white space collapsed", "aaaa bbbb\n\n cccc dddd eeee", "cccc", 3, "…cccc dd…"],
  ["whole text: no ellipsis", "un deux", "deux", 80, "un deux"],
  ["absent: the excerpt", "# T\n**x**", "zzz", 80, "T x"],
  ["taken from the raw text", "---\na: b\n---\n**mot**", "mot", 4, "…- **mot**"],
])("matchSnippet: %s", (_name, text, term, context, out) => {
  expect(matchSnippet(text, term, context)).toBe(out);
});
