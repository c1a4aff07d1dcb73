import { describe, expect, test } from "vitest";
import { asString, extractJson, normalizeBoardSpec, normalizeIsoDate } from "./boardSpec";

describe("extractJson", () => {
  test.each([
    {
      name: "a fenced block marked JSON is read alone, prose and other braces around it ignored",
      reply: 'Voici {le tableau} :\n```JSON\n{"name": "A"}\n```\nBonne journée {!}',
      value: { name: "A" },
    },
    { name: "an unmarked fence", reply: '```\n  {"name": "B"}  \n```', value: { name: "B" } },
    {
      name: "prose then an object is read from the first { to the last }",
      reply: 'Bien sûr ! {"name": "C", "columns": [{"title": "x"}]} Voilà.',
      value: { name: "C", columns: [{ title: "x" }] },
    },
    { name: "surrounding white space", reply: '\n\n  {"a": 1}\n', value: { a: 1 } },
  ])("$name", ({ reply, value }) => {
    expect(extractJson(reply)).toEqual(value);
  });

  test.each([
    { name: "no brace at all", reply: "Je ne peux pas faire ça." },
    { name: "a closing brace before the only opening one", reply: "} puis {" },
    { name: "an empty reply", reply: "   " },
    { name: "a fence whose inner text holds no object", reply: '```json\nrien\n``` {"name": "hors bloc"}' },
  ])("fails on $name", ({ reply }) => {
    expect(() => extractJson(reply)).toThrow("Réponse IA sans JSON exploitable.");
  });

  test("a span that is not JSON fails with the reader's own message", () => {
    let readerMessage = "";
    try {
      JSON.parse("{name: 1}");
    } catch (e) {
      readerMessage = (e as Error).message;
    }
    expect(readerMessage).not.toBe("");
    expect(() => extractJson("Résultat : {name: 1}")).toThrow(readerMessage);
  });
});

describe("normalizeIsoDate and asString", () => {
  test.each([
    { value: "2025-03-10", date: "2025-03-10" },
    { value: "  2025-03-10 ", date: "2025-03-10" },
    { value: "2024-02-29", date: "2024-02-29" },
    { value: "2025-12-31", date: "2025-12-31" },
    { value: "2025-13-01", date: "" },
    { value: "2025-00-10", date: "" },
    { value: "2025-03-00", date: "" },
    { value: "2025-03-32", date: "" },
    { value: "2025-02-29", date: "" },
    { value: "2025-04-31", date: "" },
    { value: "3/10/2025", date: "" },
    { value: "2025-3-10", date: "" },
    { value: "2025-03-10T09:00", date: "" },
    { value: 20250310, date: "" },
    { value: true, date: "" },
    { value: null, date: "" },
    { value: undefined, date: "" },
    { value: { y: 2025 }, date: "" },
  ])("$value → '$date'", ({ value, date }) => {
    expect(normalizeIsoDate(value)).toBe(date);
  });

  test.each([
    { value: " texte ", text: " texte " },
    { value: 3, text: "" },
    { value: false, text: "" },
    { value: null, text: "" },
    { value: ["a"], text: "" },
  ])("asString($value)", ({ value, text }) => {
    expect(asString(value)).toBe(text);
  });
});

describe("normalizeBoardSpec", () => {
  const card = (fields: object) => ({ name: "N", columns: [{ title: "C", cards: [fields] }] });

  test.each([
    {
      name: "a due date before the start date is swapped",
      card: { title: "T", start: "2025-03-10", due: "2025-03-01" },
      want: { title: "T", content: "", start: "2025-03-01", due: "2025-03-10" },
    },
    {
      name: "invalid dates become empty, and a lone valid date is not moved",
      card: { title: "T", start: "2025-13-01", due: "2025-03-01" },
      want: { title: "T", content: "", start: "", due: "2025-03-01" },
    },
    {
      name: "dates written as other forms or numbers are dropped",
      card: { title: "T", start: "3/10/2025", due: 20250310 },
      want: { title: "T", content: "", start: "", due: "" },
    },
    {
      name: "title and content are trimmed; a content that is no text is empty",
      card: { title: "  Maquettes \n", content: "\n- [ ] Accueil\n- [ ] Contact\n " },
      want: { title: "Maquettes", content: "- [ ] Accueil\n- [ ] Contact", start: "", due: "" },
    },
    {
      name: "a numeric content reads as empty",
      card: { title: "T", content: 12 },
      want: { title: "T", content: "", start: "", due: "" },
    },
  ])("$name", ({ card: fields, want }) => {
    expect(normalizeBoardSpec(card(fields)).columns[0].cards).toEqual([want]);
  });

  test("columns: blank title kept as « Colonne » only with a titled card; untitled cards and nulls dropped", () => {
    const spec = normalizeBoardSpec({
      name: "  Lancement  ",
      columns: [
        { title: " ", cards: [{ title: "" }, { title: "   " }, null] },
        { title: "", color: "bleu", cards: [{ title: 7 }, { title: "Tests" }] },
        null,
        "pas une colonne",
        { title: " Idées ", color: " orange ", cards: "aucune" },
      ],
    });
    expect(spec).toEqual({
      name: "Lancement",
      columns: [
        { title: "Colonne", color: "bleu", cards: [{ title: "Tests", content: "", start: "", due: "" }] },
        // the colour is kept as written: storing a column turns an unknown key into no colour
        { title: "Idées", color: " orange ", cards: [] },
      ],
    });
  });

  test.each([
    { name: "null", value: null },
    { name: "a number", value: 42 },
    { name: "columns that are no list", value: { name: "X", columns: { title: "A" } } },
    { name: "every column dropped", value: { columns: [{ title: "", cards: [{ title: " " }] }, {}, null] } },
  ])("fails when no column is usable: $name", ({ value }) => {
    expect(() => normalizeBoardSpec(value)).toThrow("L'IA n'a pas produit de colonnes exploitables.");
  });

  test.each([
    { raw: undefined, name: "Tableau" },
    { raw: "   ", name: "Tableau" },
    { raw: ["Projet"], name: "Tableau" },
    { raw: " Projet ", name: "Projet" },
  ])("board name $raw → $name", ({ raw, name }) => {
    expect(normalizeBoardSpec({ name: raw, columns: [{ title: "A" }] }).name).toBe(name);
  });
});
