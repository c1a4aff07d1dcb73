import { afterEach, describe, expect, onTestFinished, test, vi } from "vitest";
import { extractTags } from "../markdown/analysis";
import type { IndexedNote } from "./searchProtocol";
import { buildWorkers, helpersFor, minNotesForHelper, minNotesToShare, startWordIndex, type WordIndexClient } from "./wordIndexClient";
import { FakeWorker } from "./testing/fakeWordIndexWorker";
import { workerMoveTiming } from "./workerMove";
import type { ToWordIndex } from "./searchProtocol";
import { seededRandom } from "../testing/seededRandom";

afterEach(() => {
  vi.unstubAllGlobals();
  FakeWorker.all = [];
  FakeWorker.delays = () => 0;
});

const note = (id: string, title: string, text = ""): [IndexedNote, string] => [
  { id, title, archived: false, updatedAt: 0, tags: extractTags(text) },
  text,
];
const flush = () => new Promise((r) => setTimeout(r, 0));
/** The client's answer, once it has come (asked again each time it is told an answer arrived). */
const answerOf = (client: WordIndexClient, query: string) =>
  vi.waitFor(() => client.answer(query, {}) ?? Promise.reject(new Error("no answer yet")), { interval: 2 });

describe("the word index client", () => {
  test("answers come from the worker over every change sent before the question, never from an older state", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    const onAnswer = vi.fn();
    const client = startWordIndex(onAnswer, () => {}, () => {})!;
    client.send([note("a", "tarte aux pommes")], []);
    expect(client.answer("tarte", {})).toBeNull();
    await vi.waitFor(() => expect(onAnswer).toHaveBeenCalledTimes(1));
    expect(client.answer("tarte", {})?.map((h) => h.id)).toEqual(["a"]);
    expect(client.indexedBatches).toBe(client.sentBatches);
    // A change after the answer: the kept answer no longer serves, the next one includes the change.
    client.send([note("b", "tarte salée")], []);
    expect(client.answer("tarte", {})).toBeNull();
    expect((await answerOf(client, "tarte")).map((h) => h.id).sort()).toEqual(["a", "b"]);
  });

  test("a worker that fails hands the words back to the page once", () => {
    vi.stubGlobal("Worker", FakeWorker);
    const onFail = vi.fn();
    const client = startWordIndex(() => {}, onFail, () => {})!;
    FakeWorker.all[0].onerror?.();
    FakeWorker.all[0].onmessageerror?.();
    expect(onFail).toHaveBeenCalledTimes(1);
    expect(FakeWorker.all[0].terminated).toBe(true);
    expect(client.answer("tarte", {})).toBeNull();
  });

  test("without workers there is no client: the page indexes the words itself", () => {
    vi.stubGlobal("Worker", undefined);
    expect(startWordIndex(() => {}, () => {}, () => {})).toBeNull();
  });

  test.each([
    [undefined, 1],
    [1, 1],
    [2, 1],
    [4, 2],
    [6, 3],
    [8, 4],
    [32, 4],
  ])("a first build on %s cores is shared by %i workers", (cores, workers) => {
    expect(buildWorkers(cores)).toBe(workers);
  });
});

describe("a first build made in helper workers", () => {
  const syllables = ["ma", "mar", "ri", "to", "é", "pon", "ca", "Ma", "vi", "su"];
  const queries = ["m", "ma", "mar", "ri", "pon", "é", "vi su", "Ma to", "caz", "tomari", "ri #ma", "to #vi"];

  /**
   * Two clients fed the same changes: one whose worker takes every note in itself, one whose first build is made
   * in helpers (several from `minNotesToShare` notes). A failing helper fails once its part has some notes;
   * the client then asks for the build again, and it is sent again as the page's search does.
   */
  async function run(seed: number, cores: number, count: number, failingHelper = false) {
    const rand = seededRandom(seed);
    FakeWorker.delays = () => Math.floor(rand() * 3);
    const word = () => Array.from({ length: 1 + Math.floor(rand() * 3) }, () => syllables[Math.floor(rand() * syllables.length)]).join("");
    const text = (n: number) => Array.from({ length: n }, () => (rand() < 0.1 ? `#${word()}` : word())).join(" ");
    // Lengths that vary widely: the running average of field lengths is then rounded differently in another order.
    const notes = Array.from({ length: count }, (_, i) => note(`n${i}`, text(1 + Math.floor(rand() * 4)), text(1 + Math.floor(rand() * 60))));

    vi.stubGlobal("Worker", FakeWorker);
    vi.stubGlobal("navigator", { hardwareConcurrency: cores });
    let restarts = 0;
    const single = startWordIndex(() => {}, () => {}, () => {})!;
    const shared = startWordIndex(() => {}, () => {}, () => restarts++)!;
    const sharedMain = FakeWorker.all[1];
    const both = (f: (client: WordIndexClient) => void) => [single, shared].forEach(f);
    both((c) => c.reset());
    // Without beginBuild, the single worker takes the notes in as later changes.
    shared.beginBuild(notes.length);
    const helpers = FakeWorker.all.slice(2);
    expect(helpers).toHaveLength(helpersFor(count, cores));
    // The page's slices: batches of any size, cutting across the parts.
    for (let at = 0; at < notes.length; ) {
      const size = 1 + Math.floor(rand() * 400);
      const batch = notes.slice(at, at + size);
      both((c) => c.send(batch, []));
      at += size;
      // The last part's helper, once it has some of its notes (it is asked for its words only at the end).
      if (failingHelper && at > notes.length * 0.8 && restarts === 0) helpers.at(-1)!.onerror?.();
      await flush();
    }
    shared.endBuild();
    if (failingHelper) {
      expect(restarts).toBe(1);
      shared.reset();
      shared.beginBuild(notes.length);
      shared.send(notes, []);
      shared.endBuild();
      // The main worker alone makes the build made again.
      expect(FakeWorker.all).toHaveLength(2 + helpers.length);
    }
    // Asked at once, while the helpers' words are still being merged: answered over all of them.
    for (const query of queries) expect(await answerOf(shared, query), query).toEqual(await answerOf(single, query));

    // Later changes go to the main worker only, and keep the answers equal: edits, removals, new notes.
    for (let round = 0; round < 4; round++) {
      const upserts: Array<[IndexedNote, string]> = [];
      const removals: string[] = [];
      for (let i = 0; i < 30; i++) {
        const id = `n${Math.floor(rand() * notes.length)}`;
        if (rand() < 0.3) removals.push(id);
        else upserts.push(note(id, text(2), text(6)));
      }
      upserts.push(note(`new${round}`, text(2), text(6)));
      both((c) => c.send(upserts, removals.filter((id) => !upserts.some(([n]) => n.id === id))));
      for (const query of queries) expect(await answerOf(shared, query), `${query} in round ${round}`).toEqual(await answerOf(single, query));
    }
    await vi.waitFor(() => expect(shared.indexedBatches).toBe(shared.sentBatches));
    return { sharedMain, helpers, notes };
  }

  test.each([
    [4, minNotesToShare + 150],
    [6, minNotesToShare + 150],
    [8, minNotesForHelper + 300],
  ])("on %i cores, %i notes: the same answers, scores and order, as one worker's, through later changes", async (cores, count) => {
    const { sharedMain, helpers, notes } = await run(cores, cores, count);
    // The words really were made elsewhere: every helper handed its part over, merged in by the main worker,
    // and was stopped (its heap goes with it).
    for (const helper of helpers) {
      expect(helper.received).toContain("handOver");
      expect(helper.terminated).toBe(true);
    }
    expect(sharedMain.received.filter((type) => type === "merge")).toHaveLength(helpers.length);
    // Then its index moved to a fresh worker, which took every later message.
    const next = FakeWorker.all.at(-1)!;
    expect([sharedMain.received.at(-1), sharedMain.terminated]).toEqual(["moveOut", true]);
    expect([next.received[0], next.received.includes("changes"), next.terminated]).toEqual(["moveIn", true, false]);
    // No text of the build reached the main worker: its garbage would stay there for as long as the page lives.
    const build = sharedMain.messages.slice(0, sharedMain.received.lastIndexOf("merge") + 1);
    expect(build.some((m) => m.type === "changes")).toBe(false);
    // (Texts longer than any title: a title is sent, and may hold the same words.)
    const sent = JSON.stringify(build);
    const reached = notes.filter(([, text]) => text.split(" ").length > 8 && sent.includes(text));
    expect(reached).toEqual([]);
  });

  test.each([
    [0, 0],
    [minNotesForHelper - 1, 0],
    [minNotesForHelper, 1],
    [minNotesToShare - 1, 1],
    [minNotesToShare, 4],
  ])("a first build of %i notes on 8 cores is made by %i helpers", (count, helpers) => {
    expect(helpersFor(count, 8)).toBe(helpers);
  });

  test("a helper that fails: the build is made again by the main worker alone, with the same answers", async () => {
    const { sharedMain, helpers } = await run(11, 6, minNotesToShare + 150, true);
    for (const helper of helpers) expect(helper.terminated).toBe(true);
    // After the reset that follows the failure, the notes come with their texts, and nothing is merged.
    const again = sharedMain.received.slice(sharedMain.received.lastIndexOf("reset") + 1);
    expect(again).toContain("changes");
    expect(again.filter((type) => type === "elsewhere" || type === "merge")).toEqual([]);
  });

  test("a reset while helpers' words are awaited drops them, and the next build is counted afresh", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    vi.stubGlobal("navigator", { hardwareConcurrency: 4 });
    const client = startWordIndex(() => {}, () => {}, () => {})!;
    client.reset();
    client.beginBuild(minNotesToShare);
    client.send(Array.from({ length: minNotesToShare }, (_, i) => note(`n${i}`, `tarte ${i}`)), []);
    client.endBuild();
    expect(client.answer("tarte", {})).toBeNull();
    client.reset();
    expect(FakeWorker.all[1].terminated).toBe(true);
    client.beginBuild(2);
    client.send([note("a", "tarte"), note("b", "pomme")], []);
    client.endBuild();
    expect(await answerOf(client, "tarte")).toEqual([expect.objectContaining({ id: "a" })]);
    await vi.waitFor(() => expect(client.indexedBatches).toBe(client.sentBatches));
    expect(FakeWorker.all[0].received).not.toContain("merge");
  });
});

describe("the main worker's index moved after a first build", () => {
  /** A worker that takes the moved index in badly: it fails, or never says it holds it. */
  const brokenOnMove = (how: "fails" | "silent") =>
    class extends FakeWorker {
      postMessage(message: ToWordIndex, transfer: ArrayBuffer[] = []) {
        if (message.type !== "moveIn") return super.postMessage(message, transfer);
        // Late enough for the test to send while the move is under way.
        if (how === "fails") setTimeout(() => this.onerror?.(), 20);
      }
    };

  test("answers the old worker sent before the move all arrive, however late, before it is stopped", async () => {
    vi.stubGlobal("Worker", FakeWorker);
    vi.stubGlobal("navigator", { hardwareConcurrency: 4 });
    const client = startWordIndex(() => {}, () => {}, () => {})!;
    const [main] = FakeWorker.all;
    main.replyDelay = () => 30; // the fresh worker says it holds the index well before these arrive
    client.reset();
    const notes = Array.from({ length: minNotesForHelper }, (_, i) => note(`n${i}`, `note ${i}`, i === 7 ? "tarte" : "soupe"));
    client.beginBuild(notes.length);
    client.send(notes, []);
    client.endBuild();
    expect(client.answer("tarte", {})).toBeNull(); // asked of the old worker, answered just before it sends its index
    expect((await answerOf(client, "tarte")).map((h) => h.id)).toEqual(["n7"]);
    await vi.waitFor(() => expect([main.terminated, FakeWorker.all[2].received[0]]).toEqual([true, "moveIn"]), { timeout: 30_000 });
    await vi.waitFor(() => expect(client.indexedBatches).toBe(client.sentBatches), { timeout: 30_000 });
  });

  test.each(["fails", "silent"] as const)("a fresh worker that %s: the old one keeps the index and every message held meanwhile", async (how) => {
    vi.stubGlobal("Worker", brokenOnMove(how));
    vi.stubGlobal("navigator", { hardwareConcurrency: 4 });
    const bound = workerMoveTiming.boundMs;
    workerMoveTiming.boundMs = 50;
    onTestFinished(() => void (workerMoveTiming.boundMs = bound));
    const client = startWordIndex(() => {}, () => {}, () => {})!;
    client.reset();
    const notes = Array.from({ length: minNotesForHelper }, (_, i) => note(`n${i}`, `note ${i}`, i % 10 === 0 ? "tarte aux pommes" : "soupe"));
    client.beginBuild(notes.length);
    client.send(notes, []);
    client.endBuild();
    const [main, helper] = FakeWorker.all;
    await vi.waitFor(() => expect(FakeWorker.all).toHaveLength(3), { timeout: 30_000, interval: 1 });
    // While the move is under way: a new note, a removal, a question.
    client.send([note("late", "tarte tardive")], ["n0"]);
    const expected = ["late", ...notes.filter(([n], i) => i % 10 === 0 && n.id !== "n0").map(([n]) => n.id)].sort();
    expect((await answerOf(client, "tarte")).map((h) => h.id).sort()).toEqual(expected);
    expect([helper.terminated, main.terminated, FakeWorker.all[2].terminated]).toEqual([true, false, true]);
    expect(main.received.slice(-2)).toEqual(["changes", "search"]);
    await vi.waitFor(() => expect(client.indexedBatches).toBe(client.sentBatches), { timeout: 30_000 });
  });
});
