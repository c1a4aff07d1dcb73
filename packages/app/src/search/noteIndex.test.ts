import MiniSearch from "minisearch";
import { describe, expect, test } from "vitest";
import { extractTags } from "../markdown/analysis";
import { NoteSearchIndex, type SearchableNote } from "./noteIndex";
import { parseSearchQuery } from "./searchQuery";
import { tokenize } from "./searchTokens";
import type { TagTreeNode } from "./tagTree";
import { seededRandom } from "../testing/seededRandom";

interface Note extends SearchableNote {
  archived: boolean;
}

let clock = 0;
function note(id: string, title: string, archived = false): Note {
  return { id, title, archived, updatedAt: ++clock };
}

function indexOf(entries: Array<[Note, string]>) {
  return new NoteSearchIndex<Note>(entries);
}

const ids = (rows: { note: Note }[]) => rows.map((r) => r.note.id);

test.each([
  ["words and tag filters", "  tarte  #Cuisine/Dessert pommes #x ", { text: "tarte pommes", tags: ["cuisine/dessert", "x"] }],
  ["a lone # stays a word", "# titre", { text: "# titre", tags: [] }],
  ["empty", "   ", { text: "", tags: [] }],
])("parseSearchQuery: %s", (_name, query, parsed) => {
  expect(parseSearchQuery(query)).toEqual(parsed);
});

describe("words next to Markdown marks are found by their start", () => {
  // Each note holds its word only glued to marks; "plain" holds a near miss, so a query that matches
  // everything would be caught too.
  const cases: Array<[string, string, string]> = [
    ["inline code", "Voir `permalinks` dans la configuration.", "perma"],
    ["fence info string", "```mermaid\ngraph TD\n```", "merm"],
    ["fence with tildes", "~~~python\nprint()\n~~~", "pyth"],
    ["strike-through", "C'est ~~obsolète~~ maintenant.", "obsol"],
    ["highlight", "Un mot ==surligné== ici.", "surlig"],
    ["footnote", "Une phrase[^renvoi] suivie.", "renv"],
    ["table cell", "|colonne|valeur|", "valeu"],
    ["plus", "Écrit en C++/Qt+gtkmm.", "gtkm"],
    ["angle brackets", "Appuyez sur <kbd>Entrée</kbd>.", "entr"],
    ["arrow", "source->destination", "desti"],
    ["equals", "clef=parametre", "param"],
  ];
  const entries = cases.map(([name, text]): [Note, string] => [note(name, "Sans titre"), text]);
  entries.push([note("plain", "Sans titre"), "Rien de tout cela."]);
  const index = indexOf(entries);

  test.each(cases)("%s", (name, _text, query) => {
    expect(ids(index.search(query))).toEqual([name]);
  });
});

describe("searching", () => {
  const fixture: Array<[Note, string]> = [
    [note("title", "Cuisine d'hiver"), "Soupes et gratins."],
    [note("tag", "Divers"), "Rien à voir. #cuisine"],
    [note("content", "Autre"), "On parle de cuisine ici, longuement, avec beaucoup de mots autour."],
    [note("tarte", "Dessert"), "Une tarte aux pommes. #cuisine/dessert #Sucré"],
    [note("pommes", "Verger"), "Des pommes, pas de tarte ici? Si: une tarte. #jardin"],
    [note("code", "Script"), "```\nsecretword #cache\n```\n#visible"],
    [note("old", "Archivée", true), "Une vieille tarte. #cuisine"],
  ];
  const index = indexOf(fixture);

  test("titles rank above tags, tags above contents", () => {
    expect(ids(index.search("cuisi"))).toEqual(["title", "tag", "tarte", "content"]);
  });

  test.each([
    ["prefix of a word", "pomm", ["tarte", "pommes"]],
    ["one edit on five letters", "ponmes", ["pommes", "tarte"]],
    ["one edit on three letters", "tzrte", ["pommes", "tarte"]],
    ["two letters must match exactly or as a prefix", "ta", ["pommes", "tarte"]],
    ["two letters, one edit: nothing", "tz", []],
    ["every word must match", "tarte jardin", ["pommes"]],
    ["text inside code blocks is searchable", "secretword", ["code"]],
    ["no word left after tokenising", "!!", []],
  ])("%s", (_name, query, expected) => {
    expect(ids(index.search(query)).sort()).toEqual([...expected].sort());
  });

  test("more occurrences rank higher for the same field", () => {
    expect(ids(index.search("tarte"))).toEqual(["pommes", "tarte"]);
  });

  test.each([
    ["a parent filter matches its sub-tags, in any case", "#CUISINE", ["tarte", "tag"]],
    ["a sub-tag filter matches only that branch", "#cuisine/dessert", ["tarte"]],
    ["a segment prefix is no parent", "#cuis", []],
    ["filters combine with words", "tarte #sucré", ["tarte"]],
    ["tags inside code blocks do not filter", "#cache", []],
    ["tags outside do", "#visible", ["code"]],
  ])("%s", (_name, query, expected) => {
    expect(ids(index.search(query))).toEqual(expected);
  });

  test("archived notes stay indexed but show only on request", () => {
    expect(ids(index.search("vieille"))).toEqual([]);
    expect(ids(index.search("vieille", { includeArchived: true }))).toEqual(["old"]);
    expect(ids(index.search("#cuisine", { includeArchived: true }))).toEqual(["old", "tarte", "tag"]);
  });

  test("an empty query lists notes by most recent change", () => {
    expect(ids(index.search(""))).toEqual(["code", "pommes", "tarte", "content", "tag", "title"]);
    expect(index.search("")[0].score).toBe(1);
  });

  test("rows carry the record, the excerpt and the score", () => {
    const [row] = index.search("secretword");
    expect(row.note).toBe(fixture[5][0]);
    expect(row.snippet).toBe("#visible");
    expect(row.score).toBeGreaterThan(0);
    expect({ ...row }.snippet).toBe("#visible");
  });

  test("at most 50 rows, with or without words", () => {
    const many = indexOf(Array.from({ length: 60 }, (_, i) => [note(`n${i}`, `Note ${i}`), "commun"] as [Note, string]));
    expect(many.search("")).toHaveLength(50);
    expect(many.search("commun")).toHaveLength(50);
    expect(ids(many.search(""))[0]).toBe("n59");
  });
});

/** The tree as plain nested arrays, so order and counts compare exactly. */
function flatten(node: TagTreeNode): unknown {
  return [...node.children.values()].map((c) => [c.name, c.full, c.count, flatten(c)]);
}

test("tag tree: levels, counts per (note, tag), case branches, archived and code left out", () => {
  const index = indexOf([
    [note("a", "A"), "#projet/alpha #projet/beta"],
    [note("b", "B"), "#projet #Projet/x #projet/alpha"],
    [note("c", "C", true), "#projet/alpha #archive"],
    [note("d", "D"), "```\n#code\n```\n#solo"],
  ]);
  const root = index.tagTree();
  expect([root.name, root.full, root.count]).toEqual(["", "", 0]);
  expect(flatten(root)).toEqual([
    ["projet", "projet", 4, [
      ["alpha", "projet/alpha", 2, []],
      ["beta", "projet/beta", 1, []],
    ]],
    ["Projet", "Projet", 1, [["x", "Projet/x", 1, []]]],
    ["solo", "solo", 1, []],
  ]);
});

test("the tag tree and tag-only queries do not wait for the word index", () => {
  const index = indexOf([[note("a", "A"), "pomme #fruit"]]);
  expect(flatten(index.tagTree())).toEqual([["fruit", "fruit", 1, []]]);
  expect(ids(index.search("#fruit"))).toEqual(["a"]);
  expect(index.hasPendingWords).toBe(true);
  expect(ids(index.search("pomme"))).toEqual(["a"]);
  expect(index.hasPendingWords).toBe(false);
  index.upsert(note("a", "A"), "poire #fruit");
  expect(index.hasPendingWords).toBe(true);
  expect(ids(index.search("poire"))).toEqual(["a"]);
  expect(ids(index.search("pomme"))).toEqual([]);
});

test("the tag tree follows archiving, edits and removals", () => {
  const a = note("a", "A");
  const index = indexOf([[a, "#un"], [note("b", "B"), "#deux"]]);
  const first = index.tagTree();
  expect(index.tagTree()).toBe(first);
  index.upsert({ ...a, archived: true }, "#un");
  expect(flatten(index.tagTree())).toEqual([["deux", "deux", 1, []]]);
  index.upsert({ ...a, archived: false }, "#trois");
  index.remove("b");
  expect(flatten(index.tagTree())).toEqual([["trois", "trois", 1, []]]);
});

test("the live tag names follow archiving, edits and removals, each name once", () => {
  const a = note("a", "A");
  const index = indexOf([[a, "#un #deux"], [note("b", "B"), "#deux #Deux"], [note("c", "C", true), "#archivé"]]);
  expect(index.tagNames()).toEqual(["un", "deux", "Deux"]);
  index.upsert({ ...a, archived: true }, "#un #deux");
  expect(index.tagNames()).toEqual(["deux", "Deux"]);
  index.upsert({ ...a, archived: false }, "#trois");
  index.remove("b");
  expect(index.tagNames()).toEqual(["trois"]);
});

test("after random edits the incremental index answers exactly as a fresh build", () => {
  const rand = seededRandom(42);
  const pick = <T,>(xs: readonly T[]) => xs[Math.floor(rand() * xs.length)];
  const words = ["tarte", "pomme", "poire", "voyage", "rome", "budget", "code", "réunion", "projet", "idée", "lundi", "café"];
  const tags = ["#cuisine", "#cuisine/dessert", "#Cuisine", "#voyage/italie", "#travail", "#travail/réunion", "#idée"];
  const makeText = () =>
    Array.from({ length: 3 + Math.floor(rand() * 12) }, () => (rand() < 0.2 ? pick(tags) : pick(words))).join(" ") +
    (rand() < 0.2 ? "\n```\n#cache " + pick(words) + "\n```" : "");

  const notes = new Map<string, [Note, string]>();
  const index = new NoteSearchIndex<Note>();
  const queries = ["", "tarte", "pom", "voyge", "projet idée", "ca", "#cuisine", "#travail réunion", "#voyage/italie", "budget #idée"];
  let nextId = 0;

  for (let step = 1; step <= 400; step++) {
    const existing = [...notes.keys()];
    const r = rand();
    if (r < 0.3 || existing.length < 3) {
      const n = note(`n${nextId++}`, `${pick(words)} ${pick(words)}`, rand() < 0.15);
      const text = makeText();
      notes.set(n.id, [n, text]);
      index.upsert(n, text);
    } else {
      const id = pick(existing);
      const [n, text] = notes.get(id)!;
      let next: [Note, string];
      if (r < 0.55) next = [{ ...n, updatedAt: ++clock }, makeText()];
      else if (r < 0.7) next = [{ ...n, title: `${pick(words)}`, updatedAt: ++clock }, text];
      else if (r < 0.8) next = [{ ...n, archived: !n.archived, updatedAt: ++clock }, text];
      else if (r < 0.85) next = [{ ...n }, text]; // unchanged
      else {
        notes.delete(id);
        index.remove(id);
        continue;
      }
      notes.set(id, next);
      index.upsert(...next);
    }

    if (step % 40 === 0) {
      const fresh = new NoteSearchIndex<Note>(notes.values());
      expect(index.size).toBe(fresh.size);
      for (const query of queries) {
        for (const includeArchived of [false, true]) {
          const got = index.search(query, { includeArchived });
          const want = fresh.search(query, { includeArchived });
          expect(ids(got), `${query} at step ${step}`).toEqual(ids(want));
          got.forEach((row, i) => expect(row.score).toBeCloseTo(want[i].score, 9));
        }
      }
      expect(flatten(index.tagTree())).toEqual(flatten(fresh.tagTree()));
      expect([...index.tagNames()].sort()).toEqual([...fresh.tagNames()].sort());
    }
  }
});

test("rows are MiniSearch's own ranking, equal scores in note order, filtered, cut at 50", () => {
  const rand = seededRandom(7);
  const words = ["mare", "marée", "marin", "mars", "matin", "mot", "pomme", "pont", "rame", "rime"];
  const tags = ["#mer", "#mer/port", "#terre", ""];
  // Many notes share one text, so long runs of equal scores cross the rows that are shown.
  const texts = Array.from({ length: 12 }, () =>
    Array.from({ length: 2 + Math.floor(rand() * 6) }, () => words[Math.floor(rand() * words.length)]).join(" ") + " " + tags[Math.floor(rand() * tags.length)],
  );
  const entries: Array<[Note, string]> = Array.from({ length: 700 }, (_, i) => [
    note(`n${i}`, rand() < 0.1 ? words[Math.floor(rand() * words.length)] : "Sans titre", rand() < 0.1),
    texts[Math.floor(rand() * texts.length)],
  ]);
  const index = indexOf(entries);
  const reference = new MiniSearch<{ id: string; title: string; content: string; tags: string[] }>({
    fields: ["title", "content", "tags"],
    tokenize,
    extractField: (doc, field) => {
      const value = doc[field as keyof typeof doc];
      return Array.isArray(value) ? value.join(" ") : value;
    },
    searchOptions: { boost: { title: 3, tags: 2 }, prefix: true, fuzzy: 0.2, combineWith: "AND" },
  });
  reference.addAll(entries.map(([n, text]) => ({ id: n.id, title: n.title, content: text, tags: extractTags(text) })));
  const position = new Map(entries.map(([n], i) => [n.id, i]));

  for (const query of ["m", "ma", "mar", "mare", "p", "r", "mot pomme", "m #mer", "m #terre", "ma #mer/port", "zzz"]) {
    for (const includeArchived of [false, true]) {
      const { text, tags: filters } = parseSearchQuery(query);
      const expected = reference
        .search(text)
        .sort((a, b) => b.score - a.score || position.get(a.id)! - position.get(b.id)!)
        .filter((hit) => {
          const [n, body] = entries[position.get(hit.id)!];
          const noteTags = extractTags(body).map((t) => t.toLowerCase());
          return (includeArchived || !n.archived) && filters.every((f) => noteTags.some((t) => t === f || t.startsWith(f + "/")));
        })
        .slice(0, 50)
        .map((hit) => [hit.id, hit.score]);
      const got = index.search(query, { includeArchived }).map((row) => [row.note.id, row.score]);
      expect(got, `${query} ${includeArchived}`).toEqual(expected);
    }
  }
});

test("the tag tree stays the same object through edits that leave every note's tags and archiving alone", () => {
  const note = (id: string, title: string, archived = false) => ({ id, title, archived, updatedAt: 1 });
  const index = new NoteSearchIndex([[note("a", "A"), "texte #projet/alpha"], [note("b", "B"), "#perso"]] as const);
  const tree = index.tagTree();
  index.upsert(note("a", "A renommée"), "texte #projet/alpha");
  index.upsert(note("b", "B"), "#perso et du texte ajouté");
  expect(index.tagTree()).toBe(tree);
  index.upsert(note("b", "B"), "#perso #neuf");
  const withNew = index.tagTree();
  expect(withNew).not.toBe(tree);
  expect([...withNew.children.keys()].sort()).toEqual(["neuf", "perso", "projet"]);
  index.upsert(note("b", "B", true), "#perso #neuf");
  expect([...index.tagTree().children.keys()]).toEqual(["projet"]);
});

test("an index that keeps no texts gives the rows, excerpts and tags of one that does, through random edits", () => {
  const rand = seededRandom(31);
  const pick = <T,>(xs: readonly T[]) => xs[Math.floor(rand() * xs.length)];
  const pieces = ["tarte", "pomme", "Été", "#cuisine", "#cuisine/dessert", "#travail", "`#code`", "\n\n# Titre\n", "[lien](x)"];
  const makeText = () => Array.from({ length: 2 + Math.floor(rand() * 10) }, () => pick(pieces)).join(" ");
  const texts = new Map<string, string>();
  const keeping = new NoteSearchIndex<Note>();
  const reading = new NoteSearchIndex<Note>([], { textOf: (id) => texts.get(id)! });
  const queries = ["", "#cuisine", "#travail", "#cuisine/dessert #travail"];
  for (let step = 1; step <= 300; step++) {
    const id = `n${Math.floor(rand() * 30)}`;
    if (rand() < 0.15) {
      texts.delete(id);
      keeping.remove(id);
      reading.remove(id);
    } else {
      const n = { ...note(id, pick(pieces), rand() < 0.2) };
      // Half the time only the record changes, the text staying what it was.
      const text = texts.has(id) && rand() < 0.5 ? texts.get(id)! : makeText();
      texts.set(id, text);
      keeping.upsert(n, text);
      reading.upsert(n, text);
    }
    if (step % 30 !== 0) continue;
    for (const query of queries) {
      const rows = (index: NoteSearchIndex<Note>) => index.search(query, { includeArchived: true }).map((r) => [r.note.id, r.snippet, r.score]);
      expect(rows(reading), `${query} at step ${step}`).toEqual(rows(keeping));
    }
    expect(flatten(reading.tagTree())).toEqual(flatten(keeping.tagTree()));
    expect(reading.tagNames()).toEqual(keeping.tagNames());
    const hits = [...texts.keys()].map((id) => ({ id, score: 1 }));
    expect(reading.rowsOf(hits).map((r) => r.snippet)).toEqual(keeping.rowsOf(hits).map((r) => r.snippet));
  }
  expect(reading.hasPendingWords).toBe(false);
  expect(() => reading.search("tarte")).toThrow();
});
