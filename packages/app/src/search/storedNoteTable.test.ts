import { expect, test } from "vitest";
import { StoredNoteTable } from "./storedNoteTable";
import { textFingerprint } from "./textFingerprint";

const stored = [
  { id: "a", title: "Recette", text: "une tarte #cuisine #dessert", tags: ["cuisine", "dessert"] },
  { id: "b", title: "Voyage", text: "Rome", tags: [] },
  { id: "c", title: "Liste", text: "pommes #courses", tags: ["courses"] },
];
const table = () =>
  new StoredNoteTable({
    ids: stored.map((n) => n.id),
    titles: stored.map((n) => n.title),
    fingerprints: Float64Array.from(stored, (n) => textFingerprint(n.text)),
    lengths: Float64Array.from(stored, (n) => n.text.length),
    tagCounts: Int32Array.from(stored, (n) => n.tags.length),
    tags: stored.flatMap((n) => n.tags),
  });

test.each([
  ["held as it is: its stored tags", "a", "Recette", "une tarte #cuisine #dessert", ["cuisine", "dessert"]],
  ["held as it is, without tags", "b", "Voyage", "Rome", []],
  ["renamed", "a", "Recette du dimanche", "une tarte #cuisine #dessert", null],
  ["its text edited, same length", "b", "Voyage", "Rume", null],
  ["its text grown", "c", "Liste", "pommes, poires #courses", null],
  ["not stored (added since)", "d", "Nouvelle", "Rome", null],
])("a note %s", (_, id, title, text, expected) => {
  expect(table().meet(id, title, text)).toEqual(expected);
});

test("the stored notes never met are those removed since", () => {
  const t = table();
  t.meet("a", "Recette", "autre chose");
  t.meet("d", "Nouvelle", "");
  expect(t.unmetIds()).toEqual(["b", "c"]);
  expect(t.size).toBe(3);
});
