import { describe, expect, onTestFinished, test } from "vitest";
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
