import { describe, expect, test } from "vitest";
import * as Y from "yjs";
import * as encoding from "lib0/encoding";
import { expectSameDocument, seededWorkspace } from "../testing/seededWorkspace";
import { applyInSlices } from "./slicedApply";
import { sliceUpdate, utf16Length, type SliceBound, type UpdatePiece } from "./updateSlices";

function piecesOf(update: Uint8Array, bound: SliceBound): UpdatePiece[] {
  return [...sliceUpdate(update, bound)].filter((p): p is UpdatePiece => p !== null);
}

/** What a piece holds, as the document reads it: items, deletion ranges, and the bytes around the items. */
function measure(piece: Uint8Array) {
  const { structs, ds } = Y.decodeUpdate(piece);
  let ranges = 0;
  ds.clients.forEach((list) => (ranges += list.length));
  // What the piece adds around the items' own bytes: a header per client, the deletion ranges.
  const clients = new Set(structs.map((s) => s.id.client)).size;
  const overhead = 2 + 15 * clients + 10 * ds.clients.size + 10 * ranges;
  return { structs: structs.length, ranges, overhead };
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
        const { structs, ranges, overhead } = measure(piece.update);
        expect(structs + ranges).toBe(piece.items);
        // A single item is never cut, whatever its size.
        if (structs > 1) {
          expect(structs + ranges).toBeLessThanOrEqual(bound.items);
          expect(piece.update.byteLength).toBeLessThanOrEqual(bound.bytes + overhead);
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

test.each(["", "abc", "été", "🙂 ok", "𝄞x", "naïve 的一 \uFEFF", "\u0000\u007f\u0080\u07ff\u0800\uffff"])(
  "the UTF-16 length of %j is read from its UTF-8 bytes",
  (text) => {
    const bytes = new TextEncoder().encode(text);
    expect(utf16Length(bytes, 0, bytes.length)).toBe(text.length);
  },
);
