import { describe, expect, onTestFinished, test } from "vitest";
import { withMovedBuffers } from "../testing/movedBuffers";
import type { ExportedWords } from "./wordPostings";
import type { FromWordIndex, IndexedNote, ToWordIndex } from "./searchProtocol";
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

describe("a first build shared with a helper gives its buffers back once they are read", () => {
  const oneGo = () => {
    const whole = host();
    whole.send({ type: "changes", upserts, removals: [] });
    return whole.answers();
  };

  test("the helper's words merged: its buffers and the packed texts are freed, and the answers are a one-go build's", () => {
    const helper = host();
    helper.send({ type: "changes", upserts, removals: [] });
    helper.send({ type: "handOver" });
    const handed = helper.posted.find((m): m is { type: "words"; words: ExportedWords } => m.type === "words")!;
    const main = host();
    const released = releasedBytes();
    main.send({ type: "elsewhere", part: 1, upserts });
    const packed = released();
    main.send({ type: "merge", words: handed.words });
    // Every text long enough to be packed, and each of the handed-over buffers.
    const packedBytes = texts.filter((t) => t.length >= 16).reduce((n, t) => n + new TextEncoder().encode(t).length, 0);
    expect(packed).toBe(0);
    expect(released()).toBeGreaterThanOrEqual(packedBytes);
    expect(handed.words.postings.byteLength).toBe(0);
    expect(handed.words.departures.byteLength).toBe(0);
    expect(main.answers()).toEqual(oneGo());
  });

  test("the helper failed: the packed texts are read for their words before being freed", () => {
    const main = host();
    const released = releasedBytes();
    main.send({ type: "elsewhere", part: 1, upserts });
    main.send({ type: "unshard", part: 1 });
    const answers = main.answers();
    expect(released()).toBeGreaterThan(0);
    expect(answers).toEqual(oneGo());
  });
});
