import { describe, expect, test } from "vitest";
import {
  parseFrontmatter,
  serializeFrontmatter,
  stripFrontmatter,
  frontmatterEnd,
  inferPropertyType,
  isWikiLinkValue,
  type FrontmatterEntry,
  type PropertyValue,
} from "./frontmatter";

const prop = (key: string, value: PropertyValue): FrontmatterEntry & { kind: "prop" } => ({ kind: "prop", prop: { key, value } });
const raw = (line: string): FrontmatterEntry => ({ kind: "raw", line });
const rewrite = (text: string) => serializeFrontmatter(parseFrontmatter(text).entries) + stripFrontmatter(text);

describe("finding the block", () => {
  const cases: [string, string, boolean, number][] = [
    ["no closing line", "---\na: 1\nbody", false, 0],
    ["CRLF opening line", "---\r\na: 1\r\n---\r\n", false, 0],
    ["opening line with a trailing space", "--- \na: 1\n---\n", false, 0],
    ["empty block without final line feed", "---\n---", true, 7],
    ["empty block with final line feed", "---\n---\n", true, 8],
    ["closing with dots", "---\na: 1\n...\nbody", true, 13],
    ["closing with spaces around the dashes", "---\na: 1\n  ---  \nbody", true, 17],
    ["not at the very start", "\n---\na: 1\n---\n", false, 0],
  ];
  test.each(cases)("%s", (_name, text, exists, end) => {
    const r = parseFrontmatter(text);
    expect([r.exists, r.end]).toEqual([exists, end]);
    expect(frontmatterEnd(text)).toBe(end);
    expect(stripFrontmatter(text)).toBe(text.slice(end));
  });
});

describe("reading entries and writing them back", () => {
  // [case, block lines, entries, lines written back]
  const cases: [string, string, FrontmatterEntry[], string][] = [
    ["second colon in the value", "time: 10:30", [prop("time", "10:30")], 'time: "10:30"'],
    ["list with any indentation", "tags:\n    - a\n\t- b\n  - ", [prop("tags", ["a", "b", ""])], 'tags:\n  - a\n  - b\n  - ""'],
    ["hash line with a colon is a key", "#todo: oui", [prop("#todo", "oui")], '#todo: oui'],
    ["hash line without colon is raw", "# note libre", [raw("# note libre")], "# note libre"],
    ["nested map kept verbatim", "author:\n  name: Ana\n  mail: a@b", [raw("author:"), raw("  name: Ana"), raw("  mail: a@b")], "author:\n  name: Ana\n  mail: a@b"],
    ["bracket value that is not JSON", "tags: [mot, 'cité',]", [prop("tags", ["mot", "cité"])], "tags:\n  - mot\n  - cité"],
    ["JSON array holding an array", 'links: [["Accueil"]]', [prop("links", ["[[Accueil]]"])], 'links:\n  - "[[Accueil]]"'],
    ["empty list", "tags: []", [prop("tags", [])], "tags: []"],
    ["key without value", "vide:", [prop("vide", null)], "vide:"],
    ["booleans and quoted booleans", 'a: true\nb: "false"', [prop("a", true), prop("b", "false")], 'a: true\nb: "false"'],
    ["numbers that round-trip", "n: 42\nm: -3.5", [prop("n", 42), prop("m", -3.5)], "n: 42\nm: -3.5"],
    ["leading zeros and trailing decimals stay text", "tel: 0612345678\ncp: 01000\nv: 1.10\nz: 007", [prop("tel", "0612345678"), prop("cp", "01000"), prop("v", "1.10"), prop("z", "007")], "tel: 0612345678\ncp: 01000\nv: 1.10\nz: 007"],
    ["integers beyond 2^53 stay text", "id: 9007199254740993", [prop("id", "9007199254740993")], "id: 9007199254740993"],
    ["written backslash path reads back unchanged", 'dir: "C:\\\\Users\\\\me"', [prop("dir", "C:\\Users\\me")], 'dir: "C:\\\\Users\\\\me"'],
    ["hand-written backslash path", 'dir: "C:\\Users\\me"', [prop("dir", "C:\\Users\\me")], 'dir: "C:\\\\Users\\\\me"'],
    ["bare wiki link stays a link", "parent: [[Accueil]]", [prop("parent", "[[Accueil]]")], 'parent: "[[Accueil]]"'],
    ["single quotes", "s: 'dit \\\"oui\\\"'", [prop("s", 'dit "oui"')], 's: "dit \\"oui\\""'],
    ["a line with a carriage return is raw", "win: oui\r", [raw("win: oui\r")], "win: oui\r"],
    ["indented or dashed line alone is raw", "  orphelin\n- item", [raw("  orphelin"), raw("- item")], "  orphelin\n- item"],
    ["a comment after a date is kept as a comment", "expiryDate: 2026-11-18 # à renouveler", [{ ...prop("expiryDate", "2026-11-18"), comment: " # à renouveler" }], "expiryDate: 2026-11-18 # à renouveler"],
    ["a comment after a quoted value holding a hash", 'a: "x # y"   # note', [{ ...prop("a", "x # y"), comment: "   # note" }], 'a: "x # y"   # note'],
    ["a comment after a list's key", "tags: # thèmes\n  - a", [{ ...prop("tags", ["a"]), comment: " # thèmes" }], "tags: # thèmes\n  - a"],
    ["a hash inside a word is not a comment", "lang: C#\nurl: page#ancre", [prop("lang", "C#"), prop("url", "page#ancre")], 'lang: "C#"\nurl: "page#ancre"'],
    [
      "a folded block scalar is kept with its lines",
      "description: >-\n  Une ligne\n\n  pliée\nstatut: ok",
      [raw("description: >-"), raw("  Une ligne"), raw(""), raw("  pliée"), prop("statut", "ok")],
      "description: >-\n  Une ligne\n\n  pliée\nstatut: ok",
    ],
    ["a literal block scalar with no lines yet", "code: |\nstatut: ok", [raw("code: |"), prop("statut", "ok")], "code: |\nstatut: ok"],
    ["a plain value carried on the next line", "titre: Un long\n  titre\nstatut: ok", [raw("titre: Un long"), raw("  titre"), prop("statut", "ok")], "titre: Un long\n  titre\nstatut: ok"],
  ];
  test.each(cases)("%s", (_name, lines, entries, written) => {
    const text = `---\n${lines}\n---\n`;
    expect(parseFrontmatter(text).entries).toEqual(entries);
    const out = serializeFrontmatter(entries);
    expect(out).toBe(`---\n${written}\n---\n`);
    expect(parseFrontmatter(out).entries).toEqual(entries);
  });

  test.each<[PropertyValue, string]>([
    ["", '""'],
    [" lead", '" lead"'],
    ["trail ", '"trail "'],
    ["- tiret", '"- tiret"'],
    ["@user", '"@user"'],
    ["ligne\nsuite", '"ligne\\nsuite"'],
    ["12", '"12"'],
    ["2024-05-01", "2024-05-01"],
    ["Réunion d'équipe", '"Réunion d\'équipe"'],
  ])("string %j is written %s and reads back the same", (value, written) => {
    const out = serializeFrontmatter([prop("k", value)]);
    expect(out).toBe(`---\nk: ${written}\n---\n`);
    expect(parseFrontmatter(out).entries).toEqual([prop("k", value)]);
  });

  test("no entries write no block", () => {
    expect(serializeFrontmatter([])).toBe("");
  });
});

test("a messy block keeps every value and is stable from the first rewrite on", () => {
  const fixture = [
    "---",
    "title: Réunion d'équipe",
    "tel: 0612345678",
    "version: 1.10",
    "count: 42",
    "dir: C:\\Users\\me",
    'quoted: "C:\\Users\\me"',
    "parent: [[Accueil]]",
    "# commentaire libre",
    "author:",
    "  name: Ana",
    "  email: ana@example.org",
    "tags:",
    "    - projet",
    '    - "C:\\\\temp"',
    "windows: oui\r",
    "vide:",
    "---",
    "# Corps",
    "",
  ].join("\n");
  const once = rewrite(fixture);
  const twice = rewrite(once);
  expect(twice).toBe(once);
  expect(parseFrontmatter(once).entries).toEqual(parseFrontmatter(fixture).entries);
  for (const kept of ["tel: 0612345678\n", "version: 1.10\n", "# commentaire libre\n", "author:\n  name: Ana\n  email: ana@example.org\n", "windows: oui\r\n"]) {
    expect(once).toContain(kept);
  }
  const values = Object.fromEntries(
    parseFrontmatter(once).entries.flatMap((e) => (e.kind === "prop" ? [[e.prop.key, e.prop.value]] : [])),
  );
  expect(values).toEqual({
    title: "Réunion d'équipe",
    tel: "0612345678",
    version: "1.10",
    count: 42,
    dir: "C:\\Users\\me",
    quoted: "C:\\Users\\me",
    parent: "[[Accueil]]",
    tags: ["projet", "C:\\temp"],
    vide: null,
  });
  expect(once.endsWith("---\n# Corps\n")).toBe(true);
});

test("a key standing twice reads as its first line; the later one is a duplicate", () => {
  const text = "---\na: 10\nb: x\na: 20\n---\nCorps";
  expect(parseFrontmatter(text).entries).toEqual([prop("a", 10), prop("b", "x")]);
});

test.each<[PropertyValue, string]>([
  [true, "checkbox"],
  [3, "number"],
  [["a"], "list"],
  ["2024-05-01", "date"],
  ["2024-05-01 10:00", "text"],
  [" 2024-05-01", "text"],
  [null, "text"],
  ["texte", "text"],
])("type of %j is %s", (value, type) => {
  expect(inferPropertyType(value)).toBe(type);
});

test.each([
  ["[[Accueil]]", true],
  ["  [[Note 2]] ", true],
  ["[[]]", false],
  ["[[a]b]]", false],
  ["[Accueil]", false],
])("isWikiLinkValue(%j) is %s", (text, expected) => {
  expect(isWikiLinkValue(text)).toBe(expected);
});
