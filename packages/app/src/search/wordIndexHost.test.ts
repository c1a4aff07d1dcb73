import { describe, expect, onTestFinished, test, vi } from "vitest";
import { seededRandom } from "../testing/seededRandom";
import { extractTags } from "../markdown/analysis";
import { withMovedBuffers } from "../testing/movedBuffers";
import type { ExportedPart } from "./noteIndex";
import { partBuffers, type FromWordIndex, type IndexedNote, type ToWordIndex } from "./searchProtocol";
import { wordIndexHost } from "./wordIndexHost";

withMovedBuffers();

const texts = [
  "Réunion du comité : le budget d'été est voté, la suite en septembre.",
  "Une note assez longue pour être rangée en octets, avec `permalinks` et du code.",
  "Bonne idée 🎉 pour le week-end, à revoir avec le comité.",
  "court",
  "Les octets d'une note déjà indexée ne sont plus relus : réunion close.",
];
const upserts = texts.map((text, n): [IndexedNote, string] => [{ id: `n${n}`, title: `note ${n}`, archived: false, updatedAt: n, tags: [] }, text]);
const queries = ["réunion", "comité", "octets", "permalinks", "idée", "court", "note"];

/** A word index driven through its messages, with what it posts back. */
function host() {
  const posted: FromWordIndex[] = [];
  const send = wordIndexHost((message) => posted.push(message));
  const answers = () =>
    queries.map((query) => {
      send({ type: "search", key: query, query, options: {} } as ToWordIndex);
      const answer = posted.at(-1);
      return answer?.type === "answer" ? answer.hits : null;
    });
  return { send, posted, answers };
}

/** The bytes every `ArrayBuffer.prototype.transfer(0)` gave back from now on. */
function releasedBytes(): () => number {
  let total = 0;
  const prototype = ArrayBuffer.prototype as { transfer?: (this: ArrayBuffer, length?: number) => ArrayBuffer };
  const transfer = prototype.transfer!;
  prototype.transfer = function (length) {
    if (length === 0) total += this.byteLength;
    return transfer.call(this, length);
  };
  onTestFinished(() => {
    prototype.transfer = transfer;
  });
  return () => total;
}

describe("a first build made in a helper", () => {
  test("its words merged: the handed-over buffers are freed, and the answers are a one-go build's", () => {
    const whole = host();
    whole.send({ type: "changes", upserts, removals: [] });
    const helper = host();
    helper.send({ type: "changes", upserts, removals: [] });
    helper.send({ type: "handOver" });
    const handed = helper.posted.find((m): m is { type: "words"; part: ExportedPart } => m.type === "words")!;
    const bytes = partBuffers(handed.part).reduce((n, buffer) => n + buffer.byteLength, 0);
    const main = host();
    const released = releasedBytes();
    main.send({ type: "elsewhere", notes: upserts.map(([note]) => note) });
    main.send({ type: "merge", part: handed.part });
    expect(released()).toBeGreaterThanOrEqual(bytes);
    expect(partBuffers(handed.part).every((buffer) => buffer.byteLength === 0)).toBe(true);
    expect(main.answers()).toEqual(whole.answers());
  });
});

describe("an index moved to a fresh host", () => {
  /** Notes over few words, so that common ones hold long lists, and edits that forget terms and posting runs. */
  function workload(seed: number) {
    const rand = seededRandom(seed);
    const vocabulary = ["réunion", "comité", "été", "octets", "permalinks", "idée", "tarte", "pomme", "中文", "budget", "vote"];
    const word = () => vocabulary[Math.floor(rand() * vocabulary.length)] + (rand() < 0.3 ? Math.floor(rand() * 40) : "");
    const text = (n: number) => Array.from({ length: n }, () => (rand() < 0.05 ? `#${word()}` : word())).join(" ");
    const noteOf = (id: string): [IndexedNote, string] => {
      const body = text(1 + Math.floor(rand() * 40));
      return [{ id, title: text(2), archived: rand() < 0.1, updatedAt: Math.floor(rand() * 1000), tags: extractTags(body) }, body];
    };
    const edits = () => {
      const changed = Array.from({ length: 40 }, () => noteOf(`n${Math.floor(rand() * 200)}`));
      const removals = Array.from({ length: 20 }, () => `n${Math.floor(rand() * 200)}`).filter((id) => !changed.some(([n]) => n.id === id));
      return { type: "changes", upserts: changed, removals } satisfies ToWordIndex;
    };
    return { first: Array.from({ length: 200 }, (_, i) => noteOf(`n${i}`)), edits, word };
  }

  test("through a port, it answers as the index it left, through later changes, and the one it left still works", async () => {
    const { first, edits, word } = workload(7);
    const stayed = host();
    const old = host();
    for (const target of [stayed, old]) target.send({ type: "changes", upserts: first, removals: [] });
    const before = edits();
    for (const target of [stayed, old]) target.send(before);
    const queries = [...Array.from({ length: 30 }, () => word().slice(0, 3)), "réu", "comité #tarte", "中", "octets idée"];
    const answersOf = (target: ReturnType<typeof host>) =>
      queries.map((query) => {
        target.send({ type: "search", key: query, query, options: { includeArchived: true } });
        const answer = target.posted.at(-1);
        return answer?.type === "answer" ? answer.hits : null;
      });
    answersOf(old); // its caches filled: they are not what moves

    const fresh = host();
    const { port1, port2 } = new MessageChannel();
    fresh.send({ type: "moveIn", port: port2 });
    old.send({ type: "moveOut", port: port1 });
    await vi.waitFor(() => expect(fresh.posted.at(-1)).toEqual({ type: "movedIn" }), { timeout: 30_000 });
    expect(answersOf(fresh)).toEqual(answersOf(stayed));
    // The "indexed" counts go on from the old one's.
    for (let round = 0; round < 3; round++) {
      const change = edits();
      for (const target of [stayed, old, fresh]) target.send(change);
      expect(fresh.posted.at(-1)).toEqual(stayed.posted.at(-1));
      expect(answersOf(fresh)).toEqual(answersOf(stayed));
      expect(answersOf(old)).toEqual(answersOf(stayed));
    }
  });
});
