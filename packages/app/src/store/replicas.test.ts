import { expect, test } from "vitest";
import * as store from "./index";
import { ReplicaNetwork } from "../testing/replicas";

function state() {
  const notes = store.listNotes().sort((a, b) => a.id.localeCompare(b.id));
  return {
    notes,
    folders: store.listFolders(),
    contents: notes.map((n) => store.getNoteContent(n.id)),
  };
}

// Each seed hands the replicas' updates over in another order, one overtaking another.
test.each([1, 2, 3, 4])("two replicas exchanging their updates in any order converge (seed %i)", (seed) => {
  const net = new ReplicaNetwork(2, seed);
  const [a, b] = net.replicas;
  expect(a.workspace.doc).not.toBe(b.workspace.doc);

  // A shared starting point.
  const shared = a.run(() => store.createNote({ title: "Commune", content: "début" }));
  net.settle();

  // Concurrent, conflicting work on both sides.
  const fa = a.run(() => {
    const fa = store.createFolder("Projets");
    store.moveNotes([shared], fa);
    store.getNoteText(shared)!.insert(0, "A: ");
    store.importMarkdownFiles([{ name: "x.md", content: "x" }, { name: "y.md", content: "y" }], fa);
    return fa;
  });
  b.run(() => {
    store.updateNote(shared, { title: "Renommée", pinned: true });
    store.getNoteText(shared)!.insert(store.getNoteText(shared)!.length, " — B");
    const fb = store.createFolder("Archives");
    store.createNote({ title: "Commune", folderId: fb });
    store.deleteFolderKeepContent(fb);
  });
  net.settle();

  const [sa, sb] = [a.run(state), b.run(state)];
  expect(sa).toEqual(sb);
  expect(net.states()[0]).toEqual(net.states()[1]);
  expect(sa.notes).toHaveLength(4);
  expect(sa.folders.map((f) => f.name)).toEqual(["Projets"]);
  a.run(() => {
    expect(store.getNoteContent(shared)).toBe("A: début — B");
    expect(store.getNote(shared)).toMatchObject({ folderId: fa, pinned: true });
    expect(store.listNotes().filter((n) => n.title === "Commune" && n.id !== shared)).toHaveLength(1);
  });
});

test("a replica cut off while the others write catches up once its link is healed", () => {
  const net = new ReplicaNetwork(3, 7);
  const [a, b, c] = net.replicas;
  const id = a.run(() => store.createNote({ title: "Partagée", content: "x" }));
  net.settle();
  net.cut(2);
  a.run(() => store.getNoteText(id)!.insert(0, "a"));
  b.run(() => store.updateNote(id, { title: "Renommée" }));
  c.run(() => store.getNoteText(id)!.insert(1, "c"));
  net.settle();
  expect(c.run(() => store.getNote(id)?.title)).toBe("Partagée"); // nothing reached it
  expect(a.run(() => store.getNoteContent(id))).toBe("ax");
  net.heal(2);
  net.settle();
  const [first, ...rest] = net.states();
  for (const other of rest) expect(other).toEqual(first);
  expect(c.run(() => [store.getNote(id)?.title, store.getNoteContent(id)])).toEqual(["Renommée", expect.stringMatching(/^(axc|acx)$/)]);
});
