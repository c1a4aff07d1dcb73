import "fake-indexeddb/auto";
import { beforeEach, describe, expect, test } from "vitest";
import * as Y from "yjs";
import {
  contentsMap, createNote, deleteNote, findNoteByTitle, getNote, getNoteContent, getNoteText, listNotes, notesMap, updateNote,
  workspaceDoc, type NoteRecord,
} from "../../store";
import { LinkIndex, titleKey } from "./linkIndex";
import { buildGraphData, findBacklinks, outgoingLinks } from "./workspaceLinks";
import { seededRandom } from "../../testing/seededRandom";
import { freshWorkspace } from "../../testing/replicas";

beforeEach(() => {
  freshWorkspace();
});

let clock = 0;
const rec = (id: string, title: string, extra: Partial<NoteRecord> = {}): NoteRecord => ({
  id, title, folderId: null, pinned: false, favorite: false, archived: false, createdAt: 0, updatedAt: ++clock, ...extra,
});

/** An index over [id, title, text, extra] rows, in that order. */
const indexOf = (rows: Array<[string, string, string, Partial<NoteRecord>?]>) =>
  new LinkIndex(rows.map(([id, title, text, extra]) => [rec(id, title, extra), text] as const));

const plain = (m: Map<string, Set<string>>) => Object.fromEntries([...m].map(([k, v]) => [k, [...v].sort()]));

describe("link resolution", () => {
  test.each([
    {
      name: "same title key in different case and spacing: the first note takes the links",
      rows: [["a", "Projet", ""], ["b", " projet ", ""], ["c", "C", "voir [[PROJET]]"]],
      out: { a: [], b: [], c: ["a"] },
    },
    {
      name: "accents typed composed or decomposed name the same note",
      rows: [["a", "\u00c9t\u00e9", ""], ["b", "Re\u0301union", ""], ["c", "C", "[[E\u0301te\u0301]] [[R\u00e9union]]"]],
      out: { a: [], b: [], c: ["a", "b"] },
    },
    {
      name: "targets lose an alias and surrounding quotes, and count once",
      rows: [["a", "Plan", ""], ["c", "C", "[[plan|le plan]] [['Plan']] [[ Plan ]]"]],
      out: { a: [], c: ["a"] },
    },
    {
      name: "links in inline code or a fenced block are not links; a title nobody has links nowhere",
      rows: [["a", "Plan", ""], ["c", "C", "`[[Plan]]`\n```\n[[Plan]]\n```\n[[Inconnu]]"]],
      out: { a: [], c: [] },
    },
    {
      name: "a note linking to itself has no link; archived notes still resolve",
      rows: [["a", "Plan", "[[Plan]] [[Vieux]]"], ["v", "Vieux", "[[Plan]]", { archived: true }]],
      out: { a: ["v"], v: ["a"] },
    },
  ] as const)("$name", ({ rows, out }) => {
    expect(plain(indexOf(rows as never).outgoingLinks())).toEqual(out);
  });
});

describe("backlinks", () => {
  test.each([
    {
      name: "of notes sharing a title key, only the one the links open lists them, newest first",
      rows: [["a", "Projet", ""], ["b", "PROJET", ""], ["x", "X", "[[projet]] ici"], ["y", "Y", "voir [[Projet]]"]],
      of: ["a", "Projet"], expected: ["y", "x"], orAlso: ["b", "PROJET"], alsoExpected: [],
    },
    {
      name: "a title with decomposed accents has the backlinks of its composed links",
      rows: [["a", "Re\u0301union", ""], ["x", "X", "[[R\u00e9union]]"]],
      of: ["a", "Re\u0301union"], expected: ["x"], orAlso: ["a", "R\u00e9union"],
    },
    {
      name: "an archived note and the note itself are not backlinks",
      rows: [["a", "Projet", "[[Projet]]"], ["v", "Vieux", "[[Projet]]", { archived: true }], ["x", "X", "[[Projet]]"]],
      of: ["a", "Projet"], expected: ["x"], orAlso: ["a", " projet"],
    },
    {
      name: "a link inside code is not a backlink",
      rows: [["a", "Projet", ""], ["x", "X", "`[[Projet]]`"]],
      of: ["a", "Projet"], expected: [], orAlso: ["a", "Projet"],
    },
  ] as { name: string; rows: unknown; of: string[]; expected: string[]; orAlso: string[]; alsoExpected?: string[] }[])(
    "$name",
    ({ rows, of, expected, orAlso, alsoExpected }) => {
      const index = indexOf(rows as never);
      expect(index.findBacklinks(of[0], of[1]).map((b) => b.note.id)).toEqual(expected);
      expect(index.findBacklinks(orAlso[0], orAlso[1]).map((b) => b.note.id)).toEqual(alsoExpected ?? expected);
    },
  );

  test("a click, the links, the graph and the backlinks pick the same note among look-alike titles", () => {
    const first = createNote({ title: "Re\u0301union" });
    const second = createNote({ title: " r\u00e9union " });
    const source = createNote({ title: "Source", content: "voir [[R\u00e9union]]" });
    const opened = findNoteByTitle("R\u00e9union")!.id;
    expect(opened).toBe(listNotes().find((n) => n.id === first || n.id === second)!.id);
    expect([...outgoingLinks().get(source)!]).toEqual([opened]);
    expect(buildGraphData().edges).toEqual([{ source, target: opened }]);
    const other = opened === first ? second : first;
    expect(findBacklinks(opened, getNote(opened)!.title).map((b) => b.note.id)).toEqual([source]);
    expect(findBacklinks(other, getNote(other)!.title)).toEqual([]);
  });

  test("the snippet is the text around the link, or the excerpt when the link has inner spaces", () => {
    const index = indexOf([["a", "Projet", ""], ["x", "X", "Début. Voir [[projet]] ensuite."], ["y", "Y", "# Titre\nvoir [[ Projet ]]"]]);
    const snippets = Object.fromEntries(index.findBacklinks("a", "Projet").map((b) => [b.note.id, b.snippet]));
    expect(snippets).toEqual({ x: "Début. Voir [[projet]] ensuite.", y: "Titre voir Projet" });
  });
});

describe("graph data", () => {
  test("archived notes are no node and make no edge, but their targets still count for the source", () => {
    const index = indexOf([
      ["a", "A", "[[B]] [[Vieux]]"],
      ["b", "B", "[[A]]"],
      ["c", "C", "[[Vieux]]"],
      ["v", "Vieux", "[[A]]", { archived: true }],
      ["s", "Seule", ""],
    ]);
    expect(index.buildGraphData()).toEqual({
      nodes: [
        { id: "a", title: "A", links: 3 },
        { id: "b", title: "B", links: 2 },
        { id: "c", title: "C", links: 1 },
        { id: "s", title: "Seule", links: 0 },
      ],
      edges: [{ source: "a", target: "b" }, { source: "b", target: "a" }],
    });
  });
});

describe("kept current from the workspace's changes", () => {
  test.each([1, 2, 3, 4, 5])("after random edits, renames, archiving, deletions and creations (seed %i) it equals a fresh build", (seed) => {
    const rnd = seededRandom(seed);
    const pick = <T,>(xs: T[]): T => xs[Math.floor(rnd() * xs.length)];
    const titles = ["Alpha", "alpha ", "Bêta", "Gamma", "Delta", "Epsilon"];
    const piece = () => pick([`[[${pick(titles)}]] `, `[[${pick(titles)}|alias]] `, "`[[Alpha]]` ", "mot ", "\n", "[[", "]]", "#tag "]);
    for (let i = 0; i < 6; i++) createNote({ title: pick(titles), content: piece() + piece() });

    const fresh = () => new LinkIndex(listNotes().map((n) => [n, getNoteContent(n.id)] as const));
    for (let step = 0; step < 150; step++) {
      const notes = listNotes();
      const target = notes.length > 0 ? pick(notes) : null;
      const roll = rnd();
      if (!target || roll < 0.1) createNote({ title: pick(titles), content: piece() });
      else if (roll < 0.55) {
        const text = getNoteText(target.id)!;
        if (rnd() < 0.7 || text.length === 0) text.insert(Math.floor(rnd() * (text.length + 1)), piece());
        else {
          const at = Math.floor(rnd() * text.length);
          text.delete(at, Math.min(text.length - at, 1 + Math.floor(rnd() * 6)));
        }
      } else if (roll < 0.75) updateNote(target.id, { title: pick(titles) });
      else if (roll < 0.85) updateNote(target.id, { archived: !target.archived });
      else if (roll < 0.95) deleteNote(target.id);
      else {
        // Deleted, then restored under the same id (as an undo would).
        const record = notesMap.get(target.id)!.clone();
        const text = getNoteContent(target.id);
        deleteNote(target.id);
        workspaceDoc.transact(() => {
          notesMap.set(target.id, record);
          contentsMap.set(target.id, new Y.Text(text));
        });
      }
      if (rnd() < 0.4) continue; // several changes between two questions
      const expected = fresh();
      expect(plain(outgoingLinks())).toEqual(plain(expected.outgoingLinks()));
      expect(buildGraphData()).toEqual(expected.buildGraphData());
      for (const note of listNotes()) {
        expect(findBacklinks(note.id, note.title)).toEqual(expected.findBacklinks(note.id, note.title));
      }
    }
  });
});

describe("what a change costs", () => {
  /** An index of `n` notes, every one linking to "Cible", with its title keys counted. */
  function countedIndex(n: number) {
    let keys = 0;
    const keyOf = (title: string) => {
      keys++;
      return titleKey(title);
    };
    const rows = Array.from({ length: n }, (_, i) => [rec(`n${i}`, `Note ${i}`), "voir [[Cible]]"] as const);
    const index = new LinkIndex([[rec("target", "Cible"), ""], ...rows], keyOf);
    return { index, keys: () => keys };
  }

  test.each([
    { name: "notes arriving one by one", arrive: (index: LinkIndex, i: number) => index.upsert(rec(`new${i}`, `Nouvelle ${i}`), "[[Cible]]") },
    { name: "a note's links edited", arrive: (index: LinkIndex, i: number) => index.upsert(rec("n1", "Note 1"), `[[Autre ${i}]] [[Cible]]`) },
  ])("$name: the backlinks asked after each cost the change's own title keys, not the workspace's", ({ arrive }) => {
    const costs = [200, 3000].map((n) => {
      const { index, keys } = countedIndex(n);
      index.findBacklinks("target", "Cible");
      const before = keys();
      expect(before).toBeGreaterThan(n); // the count sees the index's own work
      for (let i = 0; i < 20; i++) {
        arrive(index, i);
        expect(index.findBacklinks("target", "Cible").length).toBeGreaterThanOrEqual(n);
      }
      return keys() - before;
    });
    expect(costs[1]).toBe(costs[0]);
    expect(costs[1]).toBeLessThan(200);
  });

  test("a note arriving with a title already held leaves the links with their holder; a free title is taken", () => {
    const index = indexOf([["a", "Projet", ""], ["x", "X", "[[projet]] [[Neuf]]"]]);
    expect(index.findBacklinks("a", "Projet").map((b) => b.note.id)).toEqual(["x"]);
    index.upsert(rec("b", "PROJET"), "");
    index.upsert(rec("c", "Neuf"), "");
    const fresh = indexOf([["a", "Projet", ""], ["x", "X", "[[projet]] [[Neuf]]"], ["b", "PROJET", ""], ["c", "Neuf", ""]]);
    for (const [id, title] of [["a", "Projet"], ["b", "PROJET"], ["c", "Neuf"]]) {
      const ids = (i: LinkIndex) => i.findBacklinks(id, title).map((b) => b.note.id);
      expect(ids(index)).toEqual(ids(fresh));
    }
    expect(index.findBacklinks("b", "PROJET")).toEqual([]);
    expect(index.findBacklinks("c", "Neuf").map((b) => b.note.id)).toEqual(["x"]);
    expect(plain(index.outgoingLinks())).toEqual(plain(fresh.outgoingLinks()));
  });
});
