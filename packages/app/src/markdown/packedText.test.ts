import { describe, expect, test } from "vitest";
import { NoteSearchIndex, type SearchableNote } from "./noteIndex";
import { isPackedText, packText, unpackText } from "./packedText";

const texts: Array<[string, string]> = [
  ["empty", ""],
  ["short", "abc"],
  ["plain prose", "Une note assez longue pour être rangée en octets."],
  ["accents and CJK", "Réunion du comité : 的一是不了人 — café, crème, ßa, ñe."],
  ["emoji (surrogate pairs)", "Bonne idée 🎉🚀 pour le week-end, à revoir 👍."],
  ["a lone high surrogate", "texte coupé au milieu d'un emoji \ud83c et la suite"],
  ["a lone low surrogate", "\udf89 en tête d'un texte assez long pour compter"],
];

describe("packed texts read back exactly", () => {
  test.each(texts)("%s", (_name, text) => {
    const packed = packText(text);
    expect(unpackText(packed)).toBe(text);
    expect(isPackedText(packed, text)).toBe(true);
  });

  test.each(texts)("%s is told apart from a one-character change", (_name, text) => {
    const packed = packText(text);
    for (const other of [text + "x", text.slice(1), "x" + text.slice(1), text.replace(/e/, "é")]) {
      if (other !== text) expect(isPackedText(packed, other), JSON.stringify(other)).toBe(false);
    }
  });
});

test("an index keeping packed texts answers as one keeping strings, through edits and removals", () => {
  let clock = 0;
  const note = (id: string, title: string): SearchableNote => ({ id, title, updatedAt: ++clock });
  const plain = new NoteSearchIndex();
  const packed = new NoteSearchIndex([], { packTexts: true });
  const both = (step: (index: NoteSearchIndex) => void) => [plain, packed].forEach(step);
  const view = (index: NoteSearchIndex, query: string) =>
    index.search(query).map((row) => ({ id: row.note.id, score: row.score, snippet: row.snippet }));
  const steps: Array<(index: NoteSearchIndex) => void> = [
    (i) => texts.forEach(([name, text], n) => i.upsert(note(`n${n}`, name), text)),
    (i) => i.upsert(note("n5", "a lone high surrogate"), "la suite d'une note \ud83c réécrite, texte coupé"),
    (i) => i.upsert(note("n3", "accents"), "Réunion reportée, comité 的一是"),
    (i) => i.remove("n4"),
    (i) => i.upsert(note("n2", "plain prose"), texts[2][1]),
  ];
  for (const [n, step] of steps.entries()) {
    both(step);
    for (const query of ["texte", "réunion", "comité", "suite", "la", "te", "emoji idée"]) {
      expect(view(packed, query), `after step ${n}, "${query}"`).toEqual(view(plain, query));
    }
  }
  expect(view(packed, "suite").map((row) => row.id)).toContain("n5");
});
