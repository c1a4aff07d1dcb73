import { afterEach, describe, expect, test, vi } from "vitest";
import { handedString, type HandedText } from "./handedText";
import type { IndexedNote, ToWordIndex } from "./searchProtocol";
import { FakeWorker } from "./testing/fakeWordIndexWorker";
import { longTextUnits, TextHandOver } from "./textHandOver";
import { startWordIndex } from "./wordIndexClient";

afterEach(() => {
  vi.unstubAllGlobals();
  FakeWorker.all = [];
});

const meta = (id: string): IndexedNote => ({ id, title: id, archived: false, updatedAt: 0, tags: [] });
const changes = (upserts: Array<[string, string]>): ToWordIndex => ({ type: "changes", upserts: upserts.map(([id, text]) => [meta(id), text]), removals: [] });
const longText = "# Longue\n\n" + "une ligne très longue, écrite ailleurs 😀\n".repeat(Math.ceil(longTextUnits / 40) + 10);
const textOf = (message: ToWordIndex, at = 0): HandedText => (message.type === "changes" ? message.upserts[at][1] : "");

describe("handing texts to the word index", () => {
  test("a short text goes at once, as the string", () => {
    const posted: Array<[ToWordIndex, ArrayBuffer[]]> = [];
    new TextHandOver((m, t) => posted.push([m, t])).send(changes([["a", "court"]]));
    expect(posted).toEqual([[changes([["a", "court"]]), []]]);
  });

  test("a long text goes as moved bytes, encoded a piece per turn; what is sent meanwhile follows it", async () => {
    const posted: Array<[ToWordIndex, ArrayBuffer[]]> = [];
    const postedAtPauses: number[] = [];
    const handOver = new TextHandOver((m, t) => posted.push([m, t]), {
      pieceUnits: 100_000,
      pause: async () => void postedAtPauses.push(posted.length),
    });
    handOver.send(changes([["court", "avant"], ["longue", longText]]));
    handOver.send({ type: "search", key: "k", query: "ligne", options: {} });
    await vi.waitFor(() => expect(posted).toHaveLength(2));
    // One pause before each piece, nothing posted until every piece was encoded.
    expect(postedAtPauses).toEqual(Array(Math.ceil(longText.length / 100_000)).fill(0));
    const [[message, transfer], [after]] = posted;
    expect(after.type).toBe("search");
    expect(textOf(message, 0)).toBe("avant");
    const pieces = textOf(message, 1);
    expect(Array.isArray(pieces)).toBe(true);
    expect((pieces as Uint8Array[]).map((p) => p.buffer)).toEqual(transfer);
    expect(handedString(pieces)).toBe(longText);
  });

  test("the worker gets a long text as bytes and indexes its words", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    const onAnswer = vi.fn();
    const client = startWordIndex(onAnswer, () => {}, () => {})!;
    const text = `${longText}\nun mot rarissime à la fin`;
    client.send([[meta("longue"), text]], []);
    const worker = FakeWorker.all[0];
    await vi.waitFor(() => expect(worker.received).toContain("changes"));
    expect(Array.isArray(textOf(worker.messages.find((m) => m.type === "changes")!))).toBe(true);
    await vi.waitFor(() => expect(client.answer("rarissime", {})?.map((h) => h.id)).toEqual(["longue"]));
  });
});
