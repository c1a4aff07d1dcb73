import { describe, expect, test } from "vitest";
import * as Y from "yjs";
import * as encoding from "lib0/encoding";
import { seededRandom } from "../testing/seededRandom";
import { applyInSlices } from "./slicedApply";
import { sliceUpdate, type SliceBound, type UpdatePiece } from "./updateSlices";

/**
 * A workspace-like document edited by several replicas that exchange their changes in a random order, so
 * that items of one client sit against items of others: notes as nested maps (fields set, overwritten and
 * deleted), texts typed, cut and formatted (accents, emoji), a list, and notes removed whole. Answers the
 * document and each update it saw, in order.
 */
function seededWorkspace(seed: number, steps: number, replicas = 3, gc = true): { doc: Y.Doc; updates: Uint8Array[] } {
  const rnd = seededRandom(seed);
  const pick = <T>(xs: readonly T[]): T => xs[Math.floor(rnd() * xs.length)];
  const docs = Array.from({ length: replicas }, (_, i) => {
    const doc = new Y.Doc({ gc });
    doc.clientID = 1000 + ((seed * 7 + i * 13) % 97) * 3 + i; // fixed, and not in creation order
    return doc;
  });
  const main = docs[0];
  const updates: Uint8Array[] = [];
  main.on("update", (u: Uint8Array) => updates.push(u));
  const words = ["été", "naïve", "🙂 ok", "a", "Liste", "[[Lien]]", "𝄞x", "\n", "**gras**"];
  for (let step = 0; step < steps; step++) {
    const doc = pick(docs);
    const notes = doc.getMap<Y.Map<unknown>>("notes");
    const contents = doc.getMap<Y.Text>("contents");
    const ids = [...notes.keys()];
    const op = rnd();
    doc.transact(() => {
      if (op < 0.2 || ids.length === 0) {
        const id = `n${seed}-${step}`;
        const rec = new Y.Map<unknown>();
        notes.set(id, rec);
        rec.set("title", pick(words));
        rec.set("pinned", rnd() < 0.5);
        const props = new Y.Map<unknown>();
        rec.set("props", props);
        props.set("tags", [pick(words), step]);
        contents.set(id, new Y.Text(pick(words).repeat(1 + Math.floor(rnd() * 4))));
      } else if (op < 0.3) {
        const rec = notes.get(pick(ids));
        rec?.set("title", pick(words));
        if (rnd() < 0.3) rec?.delete("pinned");
        (rec?.get("props") as Y.Map<unknown> | undefined)?.set("n", step);
      } else if (op < 0.75) {
        const text = contents.get(pick(ids));
        if (!text) return;
        const len = text.length;
        let at = Math.floor(rnd() * (len + 1));
        // Never between the halves of a surrogate pair: the editor never puts the cursor there.
        if (at > 0 && at < len && /[\uD800-\uDBFF]/.test(text.toString()[at - 1])) at--;
        if (rnd() < 0.6 || len === 0) text.insert(at, pick(words));
        else if (rnd() < 0.5) text.delete(Math.min(at, len - 1), 1 + Math.floor(rnd() * Math.min(3, len - Math.min(at, len - 1))));
        else text.format(Math.min(at, len - 1), 2, { bold: rnd() < 0.7 ? true : null });
      } else if (op < 0.85) {
        const list = doc.getArray<unknown>("list");
        if (list.length > 0 && rnd() < 0.3) list.delete(Math.floor(rnd() * list.length), 1);
        else list.insert(Math.floor(rnd() * (list.length + 1)), [step, { k: pick(words) }]);
      } else if (op < 0.9) {
        const id = pick(ids);
        notes.delete(id);
        contents.delete(id);
      } else {
        const other = pick(docs);
        if (other !== doc) Y.applyUpdate(doc, Y.encodeStateAsUpdate(other, Y.encodeStateVector(doc)));
      }
    });
  }
  for (const doc of docs) for (const other of docs) Y.applyUpdate(other, Y.encodeStateAsUpdate(doc, Y.encodeStateVector(other)));
  return { doc: main, updates };
}

function contentOf(doc: Y.Doc) {
  const contents = doc.getMap<Y.Text>("contents");
  return {
    notes: doc.getMap("notes").toJSON(),
    list: doc.getArray("list").toJSON(),
    texts: Object.fromEntries([...contents.entries()].map(([id, text]) => [id, text.toDelta()])),
  };
}

/** Everything that tells two documents apart: their state, their deletions, and what they read as. */
function expectSameDocument(actual: Y.Doc, expected: Y.Doc): void {
  expect(Y.encodeStateVector(actual)).toEqual(Y.encodeStateVector(expected));
  expect(
    Y.equalDeleteSets(Y.createDeleteSetFromStructStore(actual.store), Y.createDeleteSetFromStructStore(expected.store)),
  ).toBe(true);
  expect(contentOf(actual)).toEqual(contentOf(expected));
  expect(actual.store.pendingStructs).toBeNull();
  expect(actual.store.pendingDs).toBeNull();
}

function piecesOf(update: Uint8Array, bound: SliceBound): UpdatePiece[] {
  return [...sliceUpdate(update, bound)].filter((p): p is UpdatePiece => p !== null);
}

/** What a piece holds, as the document reads it: items, deletion ranges, item bytes. */
function measure(piece: Uint8Array) {
  const { structs, ds } = Y.decodeUpdate(piece);
  let ranges = 0;
  ds.clients.forEach((list) => (ranges += list.length));
  return { structs: structs.length, ranges };
}

const bounds: SliceBound[] = [
  { items: 1, bytes: 1 << 20 },
  { items: 7, bytes: 1 << 20 },
  { items: 50, bytes: 300 },
  { items: 400, bytes: 1 << 20 },
];

describe("cutting a stored update into pieces", () => {
  const cases = [
    { seed: 1, steps: 300 },
    { seed: 2, steps: 600, replicas: 4 },
    { seed: 3, steps: 400, replicas: 1 },
    { seed: 4, steps: 500, replicas: 3, gc: false },
  ];

  test.each(cases)("seed $seed: the pieces applied in order give the document the whole update gives", ({ seed, steps, replicas, gc }) => {
    const { doc } = seededWorkspace(seed, steps, replicas, gc);
    const whole = Y.encodeStateAsUpdate(doc);
    const once = new Y.Doc();
    Y.applyUpdate(once, whole);
    for (const bound of bounds) {
      const pieces = piecesOf(whole, bound);
      if (bound.items < 10) expect(pieces.length).toBeGreaterThan(10);
      const sliced = new Y.Doc();
      for (const piece of pieces) {
        Y.applyUpdate(sliced, piece.update);
        // Causal order: no piece leaves items waiting for a later one.
        expect(sliced.store.pendingStructs).toBeNull();
        expect(sliced.store.pendingDs).toBeNull();
      }
      expectSameDocument(sliced, once);
    }
  });

  test.each(cases)("seed $seed: no piece holds more than the bound, and each says what it holds", ({ seed, steps, replicas, gc }) => {
    const { doc } = seededWorkspace(seed, steps, replicas, gc);
    const whole = Y.encodeStateAsUpdate(doc);
    for (const bound of bounds) {
      for (const piece of piecesOf(whole, bound)) {
        const { structs, ranges } = measure(piece.update);
        expect(structs + ranges).toBe(piece.items);
        // A single item is never cut, whatever its size.
        if (structs > 1) {
          expect(structs + ranges).toBeLessThanOrEqual(bound.items);
          expect(piece.update.byteLength).toBeLessThanOrEqual(bound.bytes + 64);
        }
      }
    }
  });

  test("the updates of a session, deletions alone included, cut one by one, give the same document", () => {
    const { doc, updates } = seededWorkspace(5, 400, 3);
    expect(updates.some((u) => Y.decodeUpdate(u).structs.length === 0)).toBe(true);
    const sliced = new Y.Doc();
    for (const update of updates) for (const piece of piecesOf(update, { items: 3, bytes: 1 << 20 })) Y.applyUpdate(sliced, piece.update);
    const once = new Y.Doc();
    Y.applyUpdate(once, Y.encodeStateAsUpdate(doc));
    expectSameDocument(sliced, once);
  });

  test("reading a large update is itself done in steps between which the page gets its turn", () => {
    const doc = new Y.Doc();
    const text = doc.getText("t");
    for (let i = 0; i < 30000; i++) text.insert(0, "x"); // one item each: typed backwards
    const steps = [...sliceUpdate(Y.encodeStateAsUpdate(doc), { items: 100000, bytes: 1 << 30 })];
    expect(steps.filter((s) => s === null).length).toBeGreaterThan(0);
    expect(steps.filter((s) => s !== null)).toHaveLength(1);
  });

  test("an update it cannot read is refused, not misread", () => {
    const whole = Y.encodeStateAsUpdate(seededWorkspace(6, 50).doc);
    expect(() => [...sliceUpdate(whole.subarray(0, whole.length - 3))]).toThrow();
  });
});

describe("applying stored updates in slices", () => {
  test("every transaction is bounded, the page gets its turn between them, and the result is the whole load's", async () => {
    const { doc, updates } = seededWorkspace(7, 500, 3);
    const stored = [Y.encodeStateAsUpdate(doc), ...updates.slice(-20)];
    const once = new Y.Doc();
    Y.transact(once, () => stored.forEach((u) => Y.applyUpdate(once, u)));
    const target = new Y.Doc();
    const origin = {};
    const perTransaction: number[] = [];
    let transactions = 0;
    target.on("afterTransaction", (tr: Y.Transaction) => {
      // The text's formatting is tidied in a transaction of the document's own.
      if (tr.origin !== origin) return;
      transactions++;
      let added = 0;
      tr.afterState.forEach((clock, client) => (added += clock > (tr.beforeState.get(client) ?? 0) ? 1 : 0));
      perTransaction.push(added);
    });
    let pauses = 0;
    const bound = { items: 40, bytes: 1 << 20 };
    const done = await applyInSlices(target, stored, { origin, bound, pause: async () => void pauses++ });
    expect(done).toBe(true);
    expect(transactions).toBeGreaterThan(5);
    expect(pauses).toBeGreaterThanOrEqual(transactions);
    expectSameDocument(target, once);
  });

  test("small updates share a transaction up to the bound", async () => {
    const { updates } = seededWorkspace(8, 200, 1);
    const target = new Y.Doc();
    let transactions = 0;
    target.on("afterTransaction", () => transactions++);
    await applyInSlices(target, updates, { origin: null, bound: { items: 1000, bytes: 1 << 20 }, pause: async () => {} });
    expect(transactions).toBeLessThan(updates.length / 4);
  });

  test("stops between slices when asked, leaving the rest unapplied", async () => {
    const { doc } = seededWorkspace(9, 300, 2);
    const target = new Y.Doc();
    let slices = 0;
    target.on("afterTransaction", () => slices++);
    const done = await applyInSlices(target, [Y.encodeStateAsUpdate(doc)], {
      origin: null,
      bound: { items: 10, bytes: 1 << 20 },
      pause: async () => {},
      stopped: () => slices >= 3,
    });
    expect(done).toBe(false);
    expect(slices).toBe(3);
  });

  test("an update it cannot cut is applied whole, as the document reads it", async () => {
    // Two blocks for one client: the document reads the last one only; cut, both would count.
    const e = encoding.createEncoder();
    encoding.writeVarUint(e, 2);
    for (const word of ["a", "bc"]) {
      const one = new Y.Doc();
      one.clientID = 5;
      one.getText("t").insert(0, word);
      const u = Y.encodeStateAsUpdate(one);
      encoding.writeUint8Array(e, u.subarray(1, u.length - 1)); // its block, without the counts around it
    }
    encoding.writeVarUint(e, 0);
    const odd = encoding.toUint8Array(e);
    expect(() => [...sliceUpdate(odd)]).toThrow();
    const once = new Y.Doc();
    Y.applyUpdate(once, odd);
    const target = new Y.Doc();
    expect(await applyInSlices(target, [odd], { origin: null, pause: async () => {} })).toBe(true);
    expect(target.getText("t").toString()).toBe(once.getText("t").toString());
    expect(Y.encodeStateVector(target)).toEqual(Y.encodeStateVector(once));
  });
});
