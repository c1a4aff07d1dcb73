import { expect, test, vi } from "vitest";
import * as Y from "yjs";

type Boards = typeof import("./index");
type Store = typeof import("../store");

async function replica(): Promise<{ b: Boards; s: Store; out: Uint8Array[] }> {
  vi.resetModules();
  const s = await import("../store");
  const b = await import("./index");
  const out: Uint8Array[] = [];
  s.workspaceDoc.on("update", (u: Uint8Array, origin: unknown) => origin !== "remote" && out.push(u));
  return { b, s, out };
}

const deliver = (updates: Uint8Array[], to: Store) => {
  for (const u of updates.splice(0)) Y.applyUpdate(to.workspaceDoc, u, "remote");
};

test("two replicas moving cards concurrently converge on the same board", async () => {
  const a = await replica();
  const c = await replica();
  expect(a.s.workspaceDoc).not.toBe(c.s.workspaceDoc);

  const id = a.b.createBoard("Commun");
  const [todo, doing, done] = a.b.getBoard(id)!.columns.map((col) => col.id);
  const [t1, t2, t3] = ["Un", "Deux", "Trois"].map((t) => a.b.addCard(id, todo, t));
  deliver(a.out, c.s);
  expect(c.b.getBoard(id)).toEqual(a.b.getBoard(id));

  // A moves "Un" to "En cours" and "Trois" to the top; C moves "Deux" to "Terminé" and edits "Un".
  a.b.moveCard(id, todo, t1, doing, 0);
  a.b.moveCard(id, todo, t3, todo, 0);
  c.b.moveCard(id, todo, t2, done, 0);
  c.b.setCardDone(id, todo, t1, true);
  deliver([...c.out].reverse(), a.s);
  c.out.length = 0;
  deliver(a.out, c.s);

  const board = a.b.getBoard(id)!;
  expect(c.b.getBoard(id)).toEqual(board);
  expect(board.columns.map((col) => col.cards.map((card) => card.title))).toEqual([["Trois"], ["Un"], ["Deux"]]);
  // The edit reached the card A had already replaced by its copy, so it is not carried over.
  expect(board.columns[1].cards[0].done).toBe(false);
});

test("the same card moved on both replicas at once ends as two copies, the same on both", async () => {
  const a = await replica();
  const c = await replica();
  const id = a.b.createBoard();
  const [todo, doing, done] = a.b.getBoard(id)!.columns.map((col) => col.id);
  const card = a.b.addCard(id, todo, "Partagée");
  deliver(a.out, c.s);

  a.b.moveCard(id, todo, card, doing, 0);
  c.b.moveCard(id, todo, card, done, 0);
  deliver(a.out, c.s);
  deliver(c.out, a.s);

  const board = a.b.getBoard(id)!;
  expect(c.b.getBoard(id)).toEqual(board);
  expect(board.columns.map((col) => col.cards.map((x) => x.id))).toEqual([[], [card], [card]]);
});
