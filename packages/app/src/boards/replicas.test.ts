import { describe, expect, test } from "vitest";
import * as Y from "yjs";
import { seededRandom } from "../testing/seededRandom";
import { boundTo } from "../testing/replicas";
import * as store from "../store";
import * as boards from "./index";

type Boards = typeof boards;
type Store = typeof store;
interface Replica {
  b: Boards;
  s: Store;
  doc: Y.Doc;
}

/** A separate page: its own workspace, the store and the boards as seen from it. */
async function replica(clientID: number): Promise<Replica> {
  const doc = new Y.Doc();
  // Fixed ids, so that which of two concurrent writes wins is the same on every run.
  doc.clientID = clientID;
  const workspace = store.createWorkspace({ doc });
  return { b: boundTo(boards, workspace), s: boundTo(store, workspace), doc };
}

/** Sends `from` everything `to` lacks, as a sync provider would. */
function sync(from: Replica, to: Replica): void {
  Y.applyUpdate(to.doc, Y.encodeStateAsUpdate(from.doc, Y.encodeStateVector(to.doc)), "remote");
}

/** A board on `a`, known to `c` too: columns "À faire" (cards Un, Deux), "En cours", "Terminé". */
async function pair() {
  const a = await replica(1);
  const c = await replica(2);
  const id = a.b.createBoard("Commun");
  const [todo, doing, done] = a.b.getBoard(id)!.columns.map((col) => col.id);
  const [un, deux] = ["Un", "Deux"].map((t) => a.b.addCard(id, todo, t, "- [ ] relire"));
  sync(a, c);
  return { a, c, id, todo, doing, done, un, deux };
}
type Pair = Awaited<ReturnType<typeof pair>>;

/** Columns as "title: card, card" with each card's edited fields, to compare whole boards at once. */
const shape = (r: Replica, id: string) =>
  r.b.getBoard(id)!.columns.map(
    (col) => `${col.title}: ${col.cards.map((c) => [c.title, c.done ? "fait" : "", c.due, c.content].filter(Boolean).join(" / ")).join(", ")}`,
  );

describe("concurrent edits on two replicas keep every card once, in both delivery orders", () => {
  const cases: [string, (a: Replica, p: Pair) => void, (c: Replica, p: Pair) => void, string[]][] = [
    [
      "a column reordered while a card is added to it",
      (a, p) => a.b.moveColumn(p.id, p.todo, 3),
      (c, p) => c.b.addCard(p.id, p.todo, "Trois"),
      ["En cours: ", "Terminé: ", "À faire: Un / - [ ] relire, Deux / - [ ] relire, Trois"],
    ],
    [
      "a column deleted while a card is moved into it: the card keeps the column",
      (a, p) => a.b.deleteColumn(p.id, p.doing),
      (c, p) => c.b.moveCard(p.id, p.todo, p.un, p.doing, 0),
      ["À faire: Deux / - [ ] relire", "En cours: Un / - [ ] relire", "Terminé: "],
    ],
    [
      "a column deleted while a card is moved out of it: the card lives on in its new column",
      (a, p) => a.b.deleteColumn(p.id, p.todo),
      (c, p) => c.b.moveCard(p.id, p.todo, p.un, p.done, 0),
      ["En cours: ", "Terminé: Un / - [ ] relire"],
    ],
    [
      "a column deleted with its cards while another card is edited elsewhere",
      (a, p) => a.b.deleteColumn(p.id, p.todo),
      (c, p) => c.b.addCard(p.id, p.done, "Ailleurs"),
      ["En cours: ", "Terminé: Ailleurs"],
    ],
    [
      "the same card moved on both: one card, at the later writer's place",
      (a, p) => a.b.moveCard(p.id, p.todo, p.un, p.doing, 0),
      (c, p) => c.b.moveCard(p.id, p.todo, p.un, p.done, 0),
      ["À faire: Deux / - [ ] relire", "En cours: ", "Terminé: Un / - [ ] relire"],
    ],
    [
      "a card moved on one and deleted on the other stays deleted",
      (a, p) => a.b.moveCard(p.id, p.todo, p.un, p.doing, 0),
      (c, p) => c.b.deleteCard(p.id, p.todo, p.un),
      ["À faire: Deux / - [ ] relire", "En cours: ", "Terminé: "],
    ],
    [
      "a sub-task ticked and a due date set while the card is moved",
      (a, p) => a.b.moveCard(p.id, p.todo, p.un, p.done, 0),
      (c, p) => c.b.updateCard(p.id, p.todo, p.un, { content: "- [x] relire", due: "2025-06-01", done: true }),
      ["À faire: Deux / - [ ] relire", "En cours: ", "Terminé: Un / fait / 2025-06-01 / - [x] relire"],
    ],
    [
      "a card moved inside a column while that column moves",
      (a, p) => a.b.moveColumn(p.id, p.todo, 2),
      (c, p) => c.b.moveCard(p.id, p.todo, p.deux, p.todo, 0),
      ["En cours: ", "À faire: Deux / - [ ] relire, Un / - [ ] relire", "Terminé: "],
    ],
    [
      "the same column moved on both: one column, at the later writer's place",
      (a, p) => a.b.moveColumn(p.id, p.todo, 2),
      (c, p) => c.b.moveColumn(p.id, p.todo, 3),
      ["En cours: ", "Terminé: ", "À faire: Un / - [ ] relire, Deux / - [ ] relire"],
    ],
  ];
  test.each(cases)("%s", async (_name, onA, onC, expected) => {
    for (const aFirst of [true, false]) {
      const p = await pair();
      onA(p.a, p);
      onC(p.c, p);
      if (aFirst) {
        sync(p.a, p.c);
        sync(p.c, p.a);
      } else {
        sync(p.c, p.a);
        sync(p.a, p.c);
      }
      expect(shape(p.a, p.id)).toEqual(expected);
      expect(p.c.b.getBoard(p.id)).toEqual(p.a.b.getBoard(p.id));
    }
  });

  test("the confirmation's card count and a second deletion agree with the kept card", async () => {
    const p = await pair();
    p.a.b.deleteColumn(p.id, p.doing);
    p.c.b.moveCard(p.id, p.todo, p.un, p.doing, 0);
    sync(p.a, p.c);
    sync(p.c, p.a);
    const doing = p.a.b.getBoard(p.id)!.columns.find((col) => col.id === p.doing)!;
    expect(doing.cards.map((c) => c.id)).toEqual([p.un]);
    p.a.b.deleteColumn(p.id, p.doing);
    sync(p.a, p.c);
    expect(shape(p.c, p.id)).toEqual(["À faire: Deux / - [ ] relire", "Terminé: "]);
  });
});

/** A board as versions before order keys wrote it: nested lists, items moved by copying. */
function writeOldBoard(doc: Y.Doc, id: string): void {
  const card = (cardId: string, title: string, extra: [string, unknown][] = []) =>
    new Y.Map<unknown>([["id", cardId], ["title", title], ...extra]);
  const column = (colId: string, title: string, cards: Y.Map<unknown>[]) =>
    new Y.Map<unknown>([["id", colId], ["title", title], ["color", "gris"], ["cards", Y.Array.from(cards)]]);
  doc.transact(() => {
    doc.getMap("boards").set(
      id,
      new Y.Map<unknown>([
        ["id", id],
        ["name", "Ancien"],
        ["createdAt", 5],
        [
          "columns",
          Y.Array.from([
            // "b" was moved on two devices at once: one copy in each column.
            column("k1", "Avant", [card("a", "A", [["done", true], ["labels", [{ color: "vert", text: "ok" }]]]), card("b", "B")]),
            column("k2", "Après", [card("b", "B"), card("c", "C", [["due", "2025-01-02"]])]),
          ]),
        ],
      ]),
    );
  });
}

describe("boards written by earlier versions", () => {
  test("read as they stood: each card once, missing fields at their defaults", async () => {
    const a = await replica(1);
    writeOldBoard(a.doc, "old");
    const board = a.b.getBoard("old")!;
    expect(board.columns.map((c) => [c.id, c.title, c.cards.map((x) => x.id)])).toEqual([
      ["k1", "Avant", ["a", "b"]],
      ["k2", "Après", ["c"]],
    ]);
    expect(board.columns[0].cards[1]).toEqual({ id: "b", title: "B", content: "", done: false, labels: [], start: "", due: "", noteId: "" });
    expect(board.columns[0].cards[0]).toMatchObject({ done: true, labels: [{ color: "vert", text: "ok" }] });
  });

  test("a duplicated card is ticked, moved and deleted as one card", async () => {
    const a = await replica(1);
    writeOldBoard(a.doc, "old");
    a.b.setCardDone("old", "k2", "b", true);
    a.b.moveCard("old", "k1", "b", "k2", 2);
    expect(shape(a, "old")).toEqual(["Avant: A / fait", "Après: C / 2025-01-02, B / fait"]);
    a.b.deleteCard("old", "k2", "b");
    expect(shape(a, "old")).toEqual(["Avant: A / fait", "Après: C / 2025-01-02"]);
  });

  test("two devices working on the same old board at once converge with every card once", async () => {
    for (const aFirst of [true, false]) {
      const a = await replica(1);
      const c = await replica(2);
      writeOldBoard(a.doc, "old");
      sync(a, c);
      a.b.moveCard("old", "k1", "a", "k2", 0);
      a.b.moveColumn("old", "k2", 0);
      const added = a.b.addCard("old", "k1", "D");
      c.b.moveCard("old", "k2", "c", "k1", 0);
      c.b.updateCard("old", "k1", "a", { due: "2025-02-03" });
      c.b.addCard("old", "k2", "E");
      if (aFirst) {
        sync(a, c);
        sync(c, a);
      } else {
        sync(c, a);
        sync(a, c);
      }
      expect(c.b.getBoard("old")).toEqual(a.b.getBoard("old"));
      expect(shape(a, "old")).toEqual(["Après: A / fait / 2025-02-03, E", "Avant: C / 2025-01-02, B, D"]);
      expect(a.b.getBoard("old")!.columns[1].cards.at(-1)!.id).toBe(added);
    }
  });
});

/** A card's stored place as text, read from the document itself (shown or not). */
function rawPlace(doc: Y.Doc, boardId: string, cardId: string): string {
  const board = doc.getMap<Y.Map<unknown>>("boards").get(boardId)!;
  for (const column of (board.get("columns") as Y.Array<Y.Map<unknown>>).toArray()) {
    for (const card of (column.get("cards") as Y.Array<Y.Map<unknown>>).toArray()) {
      if (card.get("id") === cardId) return JSON.stringify(card.get("place"));
    }
  }
  throw new Error(`no card ${cardId}`);
}

/** A small seeded generator, so that a failing sequence can be replayed. */
function generator(seed: number) {
  const next = seededRandom(seed);
  const pick = <T>(items: T[]): T => items[Math.floor(next() * items.length)];
  return { next, pick };
}

interface Write {
  id: number;
  key: string;
  value: unknown;
  /** The writes its replica had seen when it wrote. */
  seen: Set<number>;
}

describe("random operations on three replicas", () => {
  test.each([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12])("seed %i: every card not deleted is there once, with its last edits", async (seed) => {
    const rand = generator(seed);
    const replicas = [await replica(11), await replica(12), await replica(13)];
    const known = replicas.map(() => new Set<number>());
    const writes: Write[] = [];
    const deleted = new Set<string>();
    const created = new Set<string>();
    /** Per card, the places at which a column deletion covered it: it is gone while it keeps one of them. */
    const covered = new Map<string, Set<string>>();
    const placeOn = (r: number, cardId: string) => rawPlace(replicas[r].doc, id, cardId);
    const write = (r: number, key: string, value: unknown) => {
      const w = { id: writes.length, key, value, seen: new Set(known[r]) };
      writes.push(w);
      known[r].add(w.id);
    };
    const exchange = (from: number, to: number) => {
      sync(replicas[from], replicas[to]);
      for (const w of known[from]) known[to].add(w);
    };

    const id = replicas[0].b.createBoard("Aléa");
    for (const col of replicas[0].b.getBoard(id)!.columns) {
      for (const t of ["x", "y"]) {
        const card = replicas[0].b.addCard(id, col.id, `${col.title}-${t}`);
        created.add(card);
        write(0, `${card}.title`, `${col.title}-${t}`);
        write(0, `${card}.done`, false);
        write(0, `${card}.column`, col.id);
        write(0, `${card}.place`, placeOn(0, card));
      }
    }
    for (let i = 1; i < 3; i++) exchange(0, i);

    for (let step = 0; step < 160; step++) {
      const r = Math.floor(rand.next() * 3);
      const { b } = replicas[r];
      const board = b.getBoard(id)!;
      const columns = board.columns;
      const cards = columns.flatMap((col) => col.cards.map((card) => ({ card, col })));
      const roll = rand.next();
      if (roll < 0.2 && columns.length > 0) {
        const col = rand.pick(columns);
        const title = `n${step}`;
        const card = b.addCard(id, col.id, title);
        created.add(card);
        write(r, `${card}.title`, title);
        write(r, `${card}.done`, false);
        write(r, `${card}.column`, col.id);
        write(r, `${card}.place`, placeOn(r, card));
      } else if (roll < 0.5 && cards.length > 0 && columns.length > 0) {
        const { card, col } = rand.pick(cards);
        const to = rand.pick(columns);
        b.moveCard(id, col.id, card.id, to.id, Math.floor(rand.next() * (to.cards.length + 2)) - 1);
        write(r, `${card.id}.column`, to.id);
        write(r, `${card.id}.place`, placeOn(r, card.id));
      } else if (roll < 0.6 && columns.length > 1) {
        b.moveColumn(id, rand.pick(columns).id, Math.floor(rand.next() * (columns.length + 1)));
      } else if (roll < 0.72 && cards.length > 0) {
        const { card, col } = rand.pick(cards);
        b.setCardDone(id, col.id, card.id, !card.done);
        write(r, `${card.id}.done`, !card.done);
      } else if (roll < 0.8 && cards.length > 0) {
        const { card, col } = rand.pick(cards);
        b.updateCard(id, col.id, card.id, { title: `t${step}` });
        write(r, `${card.id}.title`, `t${step}`);
      } else if (roll < 0.87 && cards.length > 0) {
        const { card, col } = rand.pick(cards);
        b.deleteCard(id, col.id, card.id);
        deleted.add(card.id);
      } else if (roll < 0.9 && columns.length > 1) {
        const col = rand.pick(columns);
        // Each card goes with the place it has here; a move elsewhere that this replica has not seen saves it.
        for (const card of col.cards) covered.set(card.id, (covered.get(card.id) ?? new Set()).add(placeOn(r, card.id)));
        b.deleteColumn(id, col.id);
      } else if (roll < 0.93) {
        b.addColumn(id, `c${step}`);
      } else {
        const from = Math.floor(rand.next() * 3);
        exchange(from, (from + 1 + Math.floor(rand.next() * 2)) % 3);
      }
    }
    for (let round = 0; round < 2; round++) for (let x = 0; x < 3; x++) for (let y = 0; y < 3; y++) if (x !== y) exchange(x, y);

    const final = replicas[0].b.getBoard(id)!;
    expect(replicas[1].b.getBoard(id)).toEqual(final);
    expect(replicas[2].b.getBoard(id)).toEqual(final);
    const shown = final.columns.flatMap((col) => col.cards.map((card) => ({ card, col: col.id })));
    const expectedIds = [...created].filter((c) => !deleted.has(c) && !covered.get(c)?.has(placeOn(0, c))).sort();
    expect(shown.map((s) => s.card.id).sort()).toEqual(expectedIds);

    // The value left must be one no other write to the same field had already seen (a last edit).
    const lastValues = (key: string) => {
      const mine = writes.filter((w) => w.key === key);
      return mine.filter((w) => !mine.some((o) => o.seen.has(w.id))).map((w) => w.value);
    };
    for (const { card, col } of shown) {
      expect(lastValues(`${card.id}.title`)).toContain(card.title);
      expect(lastValues(`${card.id}.done`)).toContain(card.done);
      expect(lastValues(`${card.id}.column`)).toContain(col);
    }
    // Every card's place, shown or not, is one of its last moves.
    for (const card of created) expect(lastValues(`${card}.place`)).toContain(placeOn(0, card));
  });
});
