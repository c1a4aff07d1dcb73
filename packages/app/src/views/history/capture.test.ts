import "fake-indexeddb/auto";
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { createNote, deleteNote, setNoteContent } from "../../store";
import { captureChangedNotes, startVersionCapture } from "./capture";
import * as historyDb from "./historyDb";
import { captureSnapshot, listSnapshots, openHistoryDb, snapshotsPerNote } from "./historyDb";

// The scheduler's captures run through this spy, which calls the real capture: a test can then wait for
// exactly the captures a timer started.
vi.mock("./historyDb", async (importOriginal) => {
  const real = await importOriginal<typeof import("./historyDb")>();
  return { ...real, captureSnapshot: vi.fn(real.captureSnapshot) };
});
const captures = vi.mocked(historyDb.captureSnapshot);

/** Waits for every capture started so far. */
const settle = () => Promise.all(captures.mock.results.map((r) => r.value));
const capturedIds = () => captures.mock.calls.map((c) => c[0]);
const contents = async (id: string) => (await listSnapshots(id)).map((s) => s.content);

beforeAll(() => {
  startVersionCapture();
  startVersionCapture(); // a second start (a remounted root) must not add a second observer
});
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"], now: new Date(2026, 11, 15, 9, 0) });
});
afterEach(async () => {
  // Whatever a test left pending runs now, so the next one starts from an empty set and no timer.
  await vi.runAllTimersAsync();
  await settle();
  captures.mockClear();
  vi.useRealTimers();
});

describe("the history database", () => {
  test("is created with one auto-keyed store indexed by note", async () => {
    const db = await openHistoryDb();
    expect(db.name).toBe("tolvar-history");
    expect(db.version).toBe(1);
    expect(await openHistoryDb()).toBe(db);
    const store = db.transaction("snapshots").objectStore("snapshots");
    expect([store.keyPath, store.autoIncrement, [...store.indexNames]]).toEqual(["key", true, ["noteId"]]);
    expect([store.index("noteId").keyPath, store.index("noteId").unique]).toEqual(["noteId", false]);
  });

  test.each([
    { name: "a first text", before: [], text: "a", force: false, outcome: "saved", after: ["a"] },
    { name: "the newest text again", before: ["a"], text: "a", force: false, outcome: "unchanged", after: ["a"] },
    { name: "the newest text again, forced", before: ["a"], text: "a", force: true, outcome: "saved", after: ["a", "a"] },
    { name: "an older text again", before: ["a", "b"], text: "a", force: false, outcome: "saved", after: ["a", "b", "a"] },
    { name: "a blank first text", before: [], text: " \n ", force: false, outcome: "blank", after: [] },
    { name: "a blank first text, forced", before: [], text: "", force: true, outcome: "blank", after: [] },
    { name: "emptied after a first snapshot", before: ["a"], text: "", force: false, outcome: "saved", after: ["a", ""] },
  ])("capturing $name", async ({ before, text, force, outcome, after }) => {
    const id = `note-${crypto.randomUUID()}`;
    for (const t of before) {
      await captureSnapshot(id, t);
      vi.advanceTimersByTime(1000);
    }
    expect(await captureSnapshot(id, text, force)).toBe(outcome);
    expect(await contents(id)).toEqual([...after].reverse());
  });

  test("the 26th capture deletes the oldest; two captures side by side still keep 25", async () => {
    const id = `note-${crypto.randomUUID()}`;
    for (let i = 1; i <= 26; i++) {
      await captureSnapshot(id, `v${i}`);
      vi.advanceTimersByTime(1000);
    }
    const list = await listSnapshots(id);
    expect(list).toHaveLength(snapshotsPerNote);
    expect([list[0].content, list[24].content]).toEqual(["v26", "v2"]);
    expect(list.map((s) => s.ts)).toEqual([...list.map((s) => s.ts)].sort((a, b) => b - a));

    await Promise.all([captureSnapshot(id, "x", true), captureSnapshot(id, "y", true)]);
    const after = await contents(id);
    expect(after).toHaveLength(snapshotsPerNote);
    expect(after.slice(0, 2).sort()).toEqual(["x", "y"]);
    expect(after).not.toContain("v3");
  });
});

describe("capture scheduling", () => {
  test("an edit is captured 60 s after it, once; a timer with the same text writes nothing more", async () => {
    const id = createNote({ content: "brouillon" });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(capturedIds()).toEqual([]); // creating a note with its text marks nothing

    setNoteContent(id, "première version");
    await vi.advanceTimersByTimeAsync(59_999);
    expect(captures).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(captures.mock.calls).toEqual([[id, "première version"]]);
    await settle();
    expect(await contents(id)).toEqual(["première version"]);

    setNoteContent(id, "première version"); // rewritten to the same text
    await vi.advanceTimersByTimeAsync(60_000);
    expect(await captures.mock.results[1].value).toBe("unchanged");
    expect(await contents(id)).toEqual(["première version"]);
  });

  test("note A, then note B 50 s later: both are captured 60 s after B's edit, with their texts at that time", async () => {
    const a = createNote({ content: "a" });
    const b = createNote({ content: "b" });
    setNoteContent(a, "a1");
    await vi.advanceTimersByTimeAsync(50_000);
    setNoteContent(b, "b1");
    await vi.advanceTimersByTimeAsync(59_000);
    setNoteContent(a, "a2"); // still inside the quiet time: A's latest text is the one kept
    await vi.advanceTimersByTimeAsync(59_999);
    expect(captures).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(captures.mock.calls.sort()).toEqual([[a, "a2"], [b, "b1"]].sort());
    await settle();
    expect([await contents(a), await contents(b)]).toEqual([["a2"], ["b1"]]);
  });

  test("changes to any text at least once a minute hold every capture back", async () => {
    const edited = createNote({ content: "x" });
    const busy = createNote({ content: "0" });
    setNoteContent(edited, "x1");
    for (let i = 1; i <= 10; i++) {
      await vi.advanceTimersByTimeAsync(59_000);
      setNoteContent(busy, String(i)); // a remote device typing, say
    }
    expect(captures).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(captures.mock.calls.sort()).toEqual([[busy, "10"], [edited, "x1"]].sort());
  });

  test("a note deleted after its change keeps its snapshots and gets no empty version", async () => {
    const id = createNote({ content: "x" });
    setNoteContent(id, "gardée");
    await vi.advanceTimersByTimeAsync(60_000);
    await settle();
    setNoteContent(id, "modifiée puis supprimée");
    deleteNote(id);
    await vi.advanceTimersByTimeAsync(60_000);
    await settle();
    expect(capturedIds()).toEqual([id]);
    expect(await contents(id)).toEqual(["gardée"]);
  });

  test("a capture run by hand empties the set, so the timer that follows captures nothing twice", async () => {
    const id = createNote({ content: "x" });
    setNoteContent(id, "x1");
    await captureChangedNotes();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(capturedIds()).toEqual([id]);
  });
});
