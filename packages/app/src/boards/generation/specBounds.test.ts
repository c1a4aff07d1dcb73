import { describe, expect, test } from "vitest";
import { normalizeBoardSpec, normalizeIsoDate } from "./boardSpec";
import { saneDateRange, specBounds } from "./specBounds";

const today = "2026-06-15";
const cards = (n: number, fields: object = {}) => Array.from({ length: n }, (_, i) => ({ title: `Carte ${i + 1}`, ...fields }));
const columns = (n: number) => Array.from({ length: n }, (_, i) => ({ title: `Colonne ${i + 1}`, cards: cards(1) }));

describe("what one generated board may hold", () => {
  test("an answer exactly at every limit is kept whole", () => {
    const spec = normalizeBoardSpec(
      {
        name: "N".repeat(specBounds.nameLength),
        columns: [
          {
            title: "T".repeat(specBounds.columnTitleLength),
            cards: cards(specBounds.cardsPerColumn, { content: "x".repeat(specBounds.cardContentLength) }),
          },
          { title: "Suite", cards: [{ title: "t".repeat(specBounds.cardTitleLength) }] },
          ...columns(specBounds.columns - 2),
        ],
      },
      today,
    );
    expect(spec.columns).toHaveLength(specBounds.columns);
    expect(spec.columns[0].cards).toHaveLength(specBounds.cardsPerColumn);
    expect(spec.columns[0].cards[99].content).toHaveLength(specBounds.cardContentLength);
  });

  test.each([
    { name: "too many columns", value: { columns: columns(specBounds.columns + 1) }, message: "13 colonnes, 12 au plus." },
    {
      name: "too many cards in one column (untitled ones count: the reply's own list is bounded)",
      value: { columns: [{ title: "Backlog", cards: [...cards(specBounds.cardsPerColumn), { title: "" }] }] },
      message: "la colonne « Backlog » compte 101 cartes, 100 au plus.",
    },
    {
      name: "a board name that is too long",
      value: { name: "n".repeat(specBounds.nameLength + 1), columns: columns(1) },
      message: "le nom du tableau dépasse 120 caractères.",
    },
    {
      name: "a column title that is too long",
      value: { columns: [{ title: "c".repeat(specBounds.columnTitleLength + 1), cards: [] }] },
      message: `le titre de la colonne « ${"c".repeat(40)}… » dépasse 120 caractères.`,
    },
    {
      name: "a card title that is too long",
      value: { columns: [{ title: "A", cards: [{ title: "t".repeat(specBounds.cardTitleLength + 1) }] }] },
      message: "dépasse 200 caractères.",
    },
    {
      name: "a card content that is too long (trimmed first)",
      value: { columns: [{ title: "A", cards: [{ title: "Specs", content: ` ${"x".repeat(specBounds.cardContentLength + 1)} ` }] }] },
      message: "le contenu de la carte « Specs » dépasse 4000 caractères.",
    },
  ])("refused with a message naming the limit: $name", ({ value, message }) => {
    expect(() => normalizeBoardSpec(value, today)).toThrow(`Réponse IA hors limites : `);
    expect(() => normalizeBoardSpec(value, today)).toThrow(message);
  });

  test("a blank but padded content does not count against the limit", () => {
    const value = { columns: [{ title: "A", cards: [{ title: "T", content: " ".repeat(specBounds.cardContentLength + 10) }] }] };
    expect(normalizeBoardSpec(value, today).columns[0].cards[0].content).toBe("");
  });
});

describe("dates outside a sane range", () => {
  test("the range runs from ten years back to twenty years ahead", () => {
    expect(saneDateRange(today)).toEqual({ min: "2016-01-01", max: "2045-12-31" });
  });

  test.each([
    { value: "2016-01-01", date: "2016-01-01" },
    { value: "2045-12-31", date: "2045-12-31" },
    { value: "2015-12-31", date: "" },
    { value: "2046-01-01", date: "" },
    { value: "9999-06-01", date: "" },
    { value: "2205-06-01", date: "" },
    { value: "0001-01-01", date: "" },
  ])("$value → '$date'", ({ value, date }) => {
    expect(normalizeIsoDate(value, today)).toBe(date);
  });

  test("a card keeps its sane date and loses only the far one", () => {
    const spec = normalizeBoardSpec({ columns: [{ title: "A", cards: [{ title: "T", start: "2026-07-01", due: "9999-06-01" }] }] }, today);
    expect(spec.columns[0].cards[0]).toEqual({ title: "T", content: "", start: "2026-07-01", due: "" });
  });
});
