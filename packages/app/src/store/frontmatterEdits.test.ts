import { describe, expect, test } from "vitest";
import * as Y from "yjs";
import { parseFrontmatter, stripFrontmatter } from "./frontmatter";
import { applyTextChanges, frontmatterRepairs, propertyEditChanges, repairsDropValues, type PropertyEdit } from "./frontmatterEdits";

/** Two devices holding the same note text, each editing offline before they exchange updates. */
function devices(initial: string) {
  const a = new Y.Doc();
  const b = new Y.Doc();
  a.clientID = 1;
  b.clientID = 2;
  a.getText("t").insert(0, initial);
  Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
  const edit = (doc: Y.Doc, e: PropertyEdit | "repair") => {
    const text = doc.getText("t");
    const changes = e === "repair" ? frontmatterRepairs(text.toString()) : propertyEditChanges(text.toString(), e);
    doc.transact(() => applyTextChanges(text, changes));
  };
  const merge = (aFirst: boolean) => {
    const [x, y] = aFirst ? [a, b] : [b, a];
    Y.applyUpdate(y, Y.encodeStateAsUpdate(x, Y.encodeStateVector(y)));
    Y.applyUpdate(x, Y.encodeStateAsUpdate(y, Y.encodeStateVector(x)));
    expect(a.getText("t").toString()).toBe(b.getText("t").toString());
    return a.getText("t").toString();
  };
  return { a, b, edit, merge };
}

const note = "---\nstatut: brouillon\n# remarque\npriorité: 2\ntags:\n  - a\n---\nCorps\n";

describe("two devices editing properties offline merge into one block", () => {
  const cases: [string, string, PropertyEdit | "repair", PropertyEdit | "repair", string][] = [
    [
      "different properties", note,
      { kind: "value", index: 0, key: "statut", value: "publié" },
      { kind: "value", index: 2, key: "priorité", value: 3 },
      "---\nstatut: publié\n# remarque\npriorité: 3\ntags:\n  - a\n---\nCorps\n",
    ],
    [
      "one renames a property while the other sets another", note,
      { kind: "rename", index: 2, key: "priorité", to: "ordre" },
      { kind: "value", index: 0, key: "statut", value: "fini" },
      "---\nstatut: fini\n# remarque\nordre: 2\ntags:\n  - a\n---\nCorps\n",
    ],
    [
      "an item added to one list on each", note,
      { kind: "value", index: 3, key: "tags", value: ["a", "x"] },
      { kind: "value", index: 3, key: "tags", value: ["a", "y"] },
      "---\nstatut: brouillon\n# remarque\npriorité: 2\ntags:\n  - a\n  - x\n  - y\n---\nCorps\n",
    ],
    [
      "a property added on one while another is removed on the other", note,
      { kind: "add", key: "fait", value: false },
      { kind: "remove", index: 0, key: "statut" },
      "---\n# remarque\npriorité: 2\ntags:\n  - a\nfait: false\n---\nCorps\n",
    ],
    [
      "the only property removed on one while the other adds one: the new line keeps its fences",
      "---\na: 1\n---\ncorps",
      { kind: "remove", index: 0, key: "a" },
      { kind: "add", key: "b", value: "2" },
      '---\nb: "2"\n---\ncorps',
    ],
    [
      "the only property removed on one while the other sets its list",
      "---\ntags:\n  - x\n---\ncorps",
      { kind: "remove", index: 0, key: "tags" },
      { kind: "add", key: "lien", value: ["y"] },
      "---\nlien:\n  - y\n---\ncorps",
    ],
    [
      "the only property removed on one while the other sets its value: the new value lives on",
      "---\na: 1\n---\ncorps",
      { kind: "remove", index: 0, key: "a" },
      { kind: "value", index: 0, key: "a", value: 5 },
      "---\na: 5\n---\ncorps",
    ],
    [
      "a value set on a commented property keeps the comment",
      "---\nfin: 2026-11-18 # échéance\n---\n",
      { kind: "value", index: 0, key: "fin", value: "2027-01-05" },
      { kind: "add", key: "x", value: true },
      "---\nfin: 2027-01-05 # échéance\nx: true\n---\n",
    ],
    [
      "both repair the same leftover block", "---\na: 1\n---\n---\na: 1\nb: 2\n---\nCorps",
      "repair",
      "repair",
      "---\na: 1\nb: 2\n---\nCorps",
    ],
  ];
  test.each(cases)("%s", (_name, initial, onA, onB, expected) => {
    for (const aFirst of [true, false]) {
      const d = devices(initial);
      d.edit(d.a, onA);
      d.edit(d.b, onB);
      expect(d.merge(aFirst)).toBe(expected);
    }
  });

  test("both adding the first property leave two blocks that read as one, and the next edit folds them", () => {
    for (const aFirst of [true, false]) {
      const d = devices("Corps");
      d.edit(d.a, { kind: "add", key: "a", value: "" });
      d.edit(d.b, { kind: "add", key: "b", value: 0 });
      const merged = d.merge(aFirst);
      const parsed = parseFrontmatter(merged);
      expect(parsed.entries.map((e) => (e.kind === "prop" ? e.prop.key : e.line)).sort()).toEqual(["a", "b"]);
      expect(stripFrontmatter(merged)).toBe("Corps");
      d.edit(d.a, { kind: "value", index: 0, key: "a", value: "x" });
      expect(d.a.getText("t").toString()).toMatch(/^---\n(a: x\nb: 0|b: 0\na: x)\n---\nCorps$/);
    }
  });
});

describe("what two devices leave that no property holds is folded away by each alike, after the history", () => {
  const cases: [string, string, PropertyEdit, PropertyEdit, RegExp, (merged: string) => string][] = [
    [
      "one key set on both: the first line in the text stays",
      "---\na: 1\nb: x\n---\nCorps",
      { kind: "value", index: 0, key: "a", value: 10 },
      { kind: "value", index: 0, key: "a", value: 20 },
      /^---\na: (10\na: 20|20\na: 10)\nb: x\n---\n/,
      (merged) => `---\na: ${/^a: (\d+)$/m.exec(merged)![1]}\nb: x\n---\nCorps`,
    ],
    [
      "a list removed on one while the other adds an item: the item under no key goes",
      "---\ntags:\n  - x\nb: 1\n---\nCorps",
      { kind: "remove", index: 0, key: "tags" },
      { kind: "value", index: 0, key: "tags", value: ["x", "y"] },
      /^---\n {2}- y\nb: 1\n---\n/,
      () => "---\nb: 1\n---\nCorps",
    ],
    [
      "the only list removed on one while the other replaces its items: the fences stay",
      "---\ntags:\n  - x\n---\nCorps",
      { kind: "remove", index: 0, key: "tags" },
      { kind: "value", index: 0, key: "tags", value: ["y", "z"] },
      /^---\n {2}- y\n {2}- z\n---\n/,
      () => "---\n---\nCorps",
    ],
  ];
  test.each(cases)("%s", (_name, initial, onA, onB, mergedShape, repairedText) => {
    for (const aFirst of [true, false]) {
      const d = devices(initial);
      d.edit(d.a, onA);
      d.edit(d.b, onB);
      const merged = d.merge(aFirst);
      expect(merged).toMatch(mergedShape);
      // The body stays the body, whatever the block holds.
      expect(stripFrontmatter(merged)).toBe("Corps");
      expect(repairsDropValues(merged)).toBe(true);
      // Each repairs on its own before they meet again.
      d.edit(d.a, "repair");
      d.edit(d.b, "repair");
      const repaired = d.merge(aFirst);
      expect(repaired).toBe(repairedText(merged));
      expect(frontmatterRepairs(repaired)).toEqual([]);
    }
  });
});

test("list items under no key read as no property", () => {
  expect(parseFrontmatter("---\n  - y\nb: 1\n---\nCorps").entries).toEqual([{ kind: "prop", prop: { key: "b", value: 1 } }]);
});

test("removing the last property leaves the fences, which read as no properties", () => {
  const text = "---\na: 1\n---\nCorps";
  const doc = new Y.Doc();
  const t = doc.getText("t");
  t.insert(0, text);
  applyTextChanges(t, propertyEditChanges(text, { kind: "remove", index: 0, key: "a" }));
  expect(t.toString()).toBe("---\n---\nCorps");
  expect(parseFrontmatter(t.toString()).entries).toEqual([]);
  expect(stripFrontmatter(t.toString())).toBe("Corps");
});

test("a value set on a property removed meanwhile brings it back; a rename or removal of it writes nothing", () => {
  expect(propertyEditChanges("Corps", { kind: "value", index: 0, key: "a", value: 1 })).toEqual([{ from: 0, to: 0, insert: "---\na: 1\n---\n" }]);
  expect(propertyEditChanges("---\nb: 2\n---\n", { kind: "value", index: 0, key: "a", value: 1 })).toEqual([{ from: 9, to: 9, insert: "a: 1\n" }]);
  expect(propertyEditChanges("---\nb: 2\n---\n", { kind: "rename", index: 0, key: "a", to: "c" })).toEqual([]);
  expect(propertyEditChanges("Corps", { kind: "remove", index: 0, key: "a" })).toEqual([]);
});

describe("blocks left behind by earlier versions", () => {
  test.each([
    {
      name: "two whole rewrites: one block after repair, each key once (the first)",
      text: "---\nstatut: b\ntags: [x]\n---\n---\nstatut: a\ntags: [y]\n---\nCorps",
      keys: ["statut", "tags"],
      repaired: "---\nstatut: b\ntags: [x]\n---\nCorps",
    },
    {
      name: "a raw line both blocks hold is kept once",
      text: "---\n# note\na: 1\n---\n---\n# note\na: 1\nb: 2\n---\nCorps",
      keys: ["# note", "a", "b"],
      repaired: "---\n# note\na: 1\nb: 2\n---\nCorps",
    },
    {
      name: "a body that starts with a rule and plain text is left alone",
      text: "---\na: 1\n---\n---\nTexte du corps\n---\n",
      keys: ["a"],
      repaired: "---\na: 1\n---\n---\nTexte du corps\n---\n",
    },
  ])("$name", ({ text, keys, repaired }) => {
    expect(parseFrontmatter(text).entries.map((e) => (e.kind === "prop" ? e.prop.key : e.line))).toEqual(keys);
    const doc = new Y.Doc();
    const t = doc.getText("t");
    t.insert(0, text);
    applyTextChanges(t, frontmatterRepairs(text));
    expect(t.toString()).toBe(repaired);
    expect(frontmatterRepairs(repaired)).toEqual([]);
  });
});
