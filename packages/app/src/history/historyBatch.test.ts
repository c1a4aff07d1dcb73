import "fake-indexeddb/auto";
import { afterEach, describe, expect, test, vi } from "vitest";
import { captureSnapshot, keepManyInHistory, listSnapshots, openHistoryDb, snapshotsPerNote } from "./historyDb";

const contents = async (id: string) => (await listSnapshots(id)).map((s) => s.content);
let n = 0;
const noteId = () => `batch-note-${++n}`;

afterEach(() => {
  vi.restoreAllMocks();
});

describe("keeping many texts in the history at once", () => {
  test("hundreds of notes' texts go in with one database write", async () => {
    const db = await openHistoryDb();
    const ids = Array.from({ length: 300 }, noteId);
    const writes = vi.spyOn(db, "transaction");
    const kept = await keepManyInHistory(ids.map((id, i) => ({ noteId: id, text: `texte ${i}` })));
    expect(kept).toEqual(ids.map(() => true));
    expect(writes.mock.calls.filter((c) => c[1] === "readwrite")).toHaveLength(1);
    writes.mockRestore();
    expect(await contents(ids[0])).toEqual(["texte 0"]);
    expect(await contents(ids[299])).toEqual(["texte 299"]);
  });

  test.each([
    ["a text equal to the newest snapshot is held already", ["avant"], ["avant"], [true], ["avant"]],
    ["a blank text is no first snapshot", [], ["  "], [false], []],
    ["two texts of one note go in in order", ["v1"], ["v2", "v3"], [true, true], ["v3", "v2", "v1"]],
  ])("%s", async (_, before, texts, answers, after) => {
    const id = noteId();
    for (const text of before) await captureSnapshot(id, text);
    expect(await keepManyInHistory(texts.map((text) => ({ noteId: id, text })))).toEqual(answers);
    expect(await contents(id)).toEqual(after);
  });

  test("a full history keeps its newest 25, the kept text first", async () => {
    const id = noteId();
    const other = noteId();
    for (let i = 0; i < snapshotsPerNote; i++) await captureSnapshot(id, `v${i}`);
    expect(await keepManyInHistory([{ noteId: id, text: "dernière" }, { noteId: other, text: "autre" }])).toEqual([true, true]);
    const now = await contents(id);
    expect(now).toHaveLength(snapshotsPerNote);
    expect(now[0]).toBe("dernière");
    expect(now).not.toContain("v0");
    expect(now.at(-1)).toBe("v1");
  });

  test("a capture asked for before the batch is in before it", async () => {
    const id = noteId();
    void captureSnapshot(id, "capturée");
    await keepManyInHistory([{ noteId: id, text: "gardée" }]);
    expect(await contents(id)).toEqual(["gardée", "capturée"]);
  });
});
