import { beforeEach, expect, test, vi } from "vitest";
import { createNote, deleteNote, getNoteText, listNotes, setNoteContent, updateNote, workspaceDoc } from "../store";
import { buildTagTree, rebuildSearchIndex, searchNotes, searchNotesIfReady, subscribeSearchIndex, tagTreeIfReady } from "./workspaceSearch";
import type { TagTreeNode } from "./tagTree";
import { seededRandom } from "../testing/seededRandom";

const ids = (rows: { note: { id: string } }[]) => rows.map((r) => r.note.id);
const flatten = (node: TagTreeNode): unknown => [...node.children.values()].map((c) => [c.full, c.count, flatten(c)]);

beforeEach(() => {
  for (const note of listNotes()) deleteNote(note.id);
});

test("store changes reach the index: creation, typing, renaming, archiving, deletion", () => {
  const a = createNote({ title: "Recette", content: "Une tarte aux pommes #cuisine" });
  expect(ids(searchNotes("tarte"))).toEqual([a]);

  // Typing into the note's text, as the editor's binding does.
  getNoteText(a)!.insert(0, "brioche ");
  expect(ids(searchNotes("brioche"))).toEqual([a]);

  const b = createNote({ title: "Voyage", content: "Rome #voyage/italie" });
  updateNote(b, { title: "Séjour tarte" });
  expect(ids(searchNotes("tarte"))).toEqual([b, a]); // the title ranks above the text
  expect(flatten(buildTagTree())).toEqual([["cuisine", 1, []], ["voyage", 1, [["voyage/italie", 1, []]]]]);

  updateNote(a, { archived: true });
  expect(ids(searchNotes("tarte"))).toEqual([b]);
  expect(ids(searchNotes("tarte", { includeArchived: true }))).toEqual([b, a]);
  expect(flatten(buildTagTree())).toEqual([["voyage", 1, [["voyage/italie", 1, []]]]]);

  deleteNote(b);
  expect(ids(searchNotes("tarte", { includeArchived: true }))).toEqual([a]);
  expect(searchNotes("").map((r) => r.note.title)).toEqual([]);
});

test("after random edits through the store, the kept index equals a fresh build", () => {
  const rand = seededRandom(17);
  const words = ["tarte", "pomme", "rome", "budget", "réunion", "projet", "idée", "#cuisine", "#travail/réunion", "#Idée"];
  const text = () => Array.from({ length: 2 + Math.floor(rand() * 8) }, () => words[Math.floor(rand() * words.length)]).join(" ");
  const queries = ["", "tarte", "pom", "réunon", "projet idée", "#cuisine", "#travail budget", "#idée"];
  const live: string[] = [];

  for (let step = 1; step <= 150; step++) {
    const r = rand();
    const id = live[Math.floor(rand() * live.length)];
    if (r < 0.25 || live.length < 2) live.push(createNote({ title: text(), content: text() }));
    else if (r < 0.45) getNoteText(id)!.insert(Math.floor(rand() * getNoteText(id)!.length), ` ${text()} `);
    else if (r < 0.55) setNoteContent(id, text());
    else if (r < 0.7) updateNote(id, { title: text() });
    else if (r < 0.8) updateNote(id, { archived: rand() < 0.5 });
    else if (r < 0.85) {
      // Several changes in one transaction, as a sync update or an import brings them.
      workspaceDoc.transact(() => {
        updateNote(id, { title: "lot " + text() });
        live.push(createNote({ title: "lot", content: text() }));
      });
    } else {
      deleteNote(id);
      live.splice(live.indexOf(id), 1);
    }

    if (step % 15 === 0) {
      const run = () =>
        queries.flatMap((q) =>
          [false, true].map((includeArchived) =>
            searchNotes(q, { includeArchived }).map((row) => [row.note.id, row.note.title, row.note.archived, row.score.toFixed(9)]),
          ),
        );
      const kept = run();
      const keptTree = flatten(buildTagTree());
      rebuildSearchIndex();
      expect(kept, `step ${step}`).toEqual(run());
      expect(keptTree).toEqual(flatten(buildTagTree()));
    }
  }
});

test("views asking while many notes wait get no answer on the spot, then the exact one once called back", async () => {
  // A clock that moves on each reading makes "a frame's worth of work" a handful of notes.
  let now = 0;
  const clock = vi.spyOn(performance, "now").mockImplementation(() => (now += 1));
  try {
    workspaceDoc.transact(() => {
      for (let i = 0; i < 300; i++) createNote({ title: `Note ${i}`, content: `commun mot${i % 7} #lot/t${i % 3}` });
    });
    const calledBack = new Promise<void>((resolve) => {
      const stop = subscribeSearchIndex(() => {
        stop();
        resolve();
      });
    });
    expect(searchNotesIfReady("commun")).toBeNull();
    expect(searchNotesIfReady("#lot")).toBeNull();
    expect(tagTreeIfReady()).toBeNull();
    await calledBack;

    const words = searchNotesIfReady("commun mot3");
    const tags = searchNotesIfReady("#lot/t1");
    const tree = tagTreeIfReady();
    expect(words).not.toBeNull();
    expect(tree).not.toBeNull();
    rebuildSearchIndex();
    expect(ids(words!)).toEqual(ids(searchNotes("commun mot3")));
    expect(words!.length).toBe(50);
    expect(ids(tags!)).toEqual(ids(searchNotes("#lot/t1")));
    expect(flatten(tree!)).toEqual(flatten(buildTagTree()));

    // Once caught up, an edit is answered on the spot.
    const late = createNote({ title: "Tardive", content: "commun mot3 encore" });
    expect(ids(searchNotesIfReady("encore") ?? [])).toEqual([late]);
  } finally {
    clock.mockRestore();
  }
});
