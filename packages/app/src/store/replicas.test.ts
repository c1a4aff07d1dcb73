import { expect, test, vi } from "vitest";
import * as Y from "yjs";

type Store = typeof import("./index");

async function freshStore(): Promise<Store> {
  vi.resetModules();
  return import("./index");
}

function state(s: Store) {
  const notes = s.listNotes().sort((a, b) => a.id.localeCompare(b.id));
  return {
    notes,
    folders: s.listFolders(),
    contents: notes.map((n) => s.getNoteContent(n.id)),
  };
}

test("two replicas exchanging their updates in either order converge", async () => {
  const a = await freshStore();
  const b = await freshStore();
  expect(a.workspaceDoc).not.toBe(b.workspaceDoc);

  const fromA: Uint8Array[] = [];
  const fromB: Uint8Array[] = [];
  a.workspaceDoc.on("update", (u: Uint8Array, origin: unknown) => origin !== "remote" && fromA.push(u));
  b.workspaceDoc.on("update", (u: Uint8Array, origin: unknown) => origin !== "remote" && fromB.push(u));

  // A shared starting point.
  const shared = a.createNote({ title: "Commune", content: "début" });
  for (const u of fromA.splice(0)) Y.applyUpdate(b.workspaceDoc, u, "remote");

  // Concurrent, conflicting work on both sides.
  const fa = a.createFolder("Projets");
  a.moveNotes([shared], fa);
  a.getNoteText(shared)!.insert(0, "A: ");
  a.importMarkdownFiles([{ name: "x.md", content: "x" }, { name: "y.md", content: "y" }], fa);
  b.updateNote(shared, { title: "Renommée", pinned: true });
  b.getNoteText(shared)!.insert(b.getNoteText(shared)!.length, " — B");
  const fb = b.createFolder("Archives");
  b.createNote({ title: "Commune", folderId: fb });
  b.deleteFolderKeepContent(fb);

  // A receives B's updates in reverse order, B receives A's in order.
  for (const u of [...fromB].reverse()) Y.applyUpdate(a.workspaceDoc, u, "remote");
  for (const u of fromA) Y.applyUpdate(b.workspaceDoc, u, "remote");

  const sa = state(a);
  expect(sa).toEqual(state(b));
  expect(sa.notes).toHaveLength(4);
  expect(sa.folders.map((f) => f.name)).toEqual(["Projets"]);
  expect(a.getNoteContent(shared)).toBe("A: début — B");
  expect(a.getNote(shared)).toMatchObject({ folderId: fa, pinned: true });
  expect(a.listNotes().filter((n) => n.title === "Commune" && n.id !== shared)).toHaveLength(1);
});
