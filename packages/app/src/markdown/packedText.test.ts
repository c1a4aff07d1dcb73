import { describe, expect, test } from "vitest";
import { packText, unpackText } from "./packedText";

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
  });
});
