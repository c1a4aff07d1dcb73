import { beforeEach, expect, test } from "vitest";
import * as Y from "yjs";
import { createNote, listNotes, listNoteSnapshots, notesMap, updateNote, workspaceDoc } from "./index";
import { freshWorkspace } from "../testing/replicas";

beforeEach(() => {
  freshWorkspace();
});

test("snapshots stay the same objects until their record changes, and always read as listNotes", () => {
  const a = createNote({ title: "A" });
  const b = createNote({ title: "B" });
  const first = listNoteSnapshots();
  expect(first).toEqual(listNotes());
  updateNote(b, { title: "B2" });
  const second = listNoteSnapshots();
  expect(second).toEqual(listNotes());
  expect(second[0]).toBe(first[0]);
  expect(second[1]).not.toBe(first[1]);
  expect(second[1].title).toBe("B2");
  // A record replaced whole (as a remote replica may do) and one nested value changed.
  notesMap.set(a, new Y.Map<unknown>([["id", a], ["title", "A neuf"], ["folderId", null]]));
  expect(listNoteSnapshots().find((n) => n.id === a)?.title).toBe("A neuf");
  expect(Object.isFrozen(listNoteSnapshots()[0])).toBe(true);
});

test("inside a transaction every record is read afresh", () => {
  const a = createNote({ title: "A" });
  listNoteSnapshots();
  workspaceDoc.transact(() => {
    notesMap.get(a)!.set("title", "pendant");
    expect(listNoteSnapshots()[0].title).toBe("pendant");
  });
  expect(listNoteSnapshots()[0].title).toBe("pendant");
});
