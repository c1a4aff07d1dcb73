import { describe, expect, test } from "vitest";
import * as Y from "yjs";
import { editAtRandom, expectSameDocument, seededWorkspace } from "../testing/seededWorkspace";
import { seededRandom } from "../testing/seededRandom";
import { encodeStateInParts, joinParts } from "./slicedEncode";

describe("encoding the whole document a few items at a time", () => {
  test.each([1, 2, 3])("seed %i: the parts joined are an update that loads the same document", async (seed) => {
    const { doc } = seededWorkspace(seed, 500, 3, seed !== 3);
    let pauses = 0;
    const parts = await encodeStateInParts(doc, { items: 25, pause: async () => void pauses++ });
    expect(pauses).toBeGreaterThan(5);
    const loaded = new Y.Doc();
    Y.applyUpdate(loaded, joinParts(parts));
    expectSameDocument(loaded, doc);
  });

  test.each([4, 5, 6])("seed %i: edits made between the steps are in the parts or in the updates stored beside them", async (seed) => {
    const { doc } = seededWorkspace(seed, 400, 1);
    const rnd = seededRandom(seed * 31);
    const beside: Uint8Array[] = [];
    doc.on("update", (u: Uint8Array) => beside.push(u));
    let step = 0;
    const parts = await encodeStateInParts(doc, {
      items: 15,
      // Typing, cutting (items split under the encoder's feet), notes added and removed, meanwhile.
      pause: async () => {
        for (let i = 0; i < 3; i++) editAtRandom([doc], rnd, `m${seed}-${step++}`);
      },
    });
    expect(step).toBeGreaterThan(10);
    const loaded = new Y.Doc();
    Y.applyUpdate(loaded, joinParts(parts));
    for (const update of beside) Y.applyUpdate(loaded, update);
    expectSameDocument(loaded, doc);
  });

  test("a document with items waiting for others is encoded by Yjs whole, waiting items included", async () => {
    const source = new Y.Doc();
    source.getText("t").insert(0, "ab");
    const first = Y.encodeStateAsUpdate(source);
    source.getText("t").insert(1, "x");
    const second = Y.encodeStateAsUpdate(source, Y.encodeStateVectorFromUpdate(first));
    const doc = new Y.Doc();
    Y.applyUpdate(doc, second); // waits for `first`
    const parts = await encodeStateInParts(doc, { pause: async () => {} });
    const loaded = new Y.Doc();
    Y.applyUpdate(loaded, joinParts(parts));
    Y.applyUpdate(loaded, first);
    expect(loaded.getText("t").toString()).toBe("axb");
  });
});
