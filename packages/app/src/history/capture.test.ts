import "fake-indexeddb/auto";
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { contentsMap, createNote, createNoteInPieces, deleteNote, deleteSelection, getNoteContent, getNoteText, setNoteContent, workspaceDoc } from "../store";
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

  test("a note made a piece at a time marks nothing either; an edit after it is captured", async () => {
    const content = "une très longue note\n".repeat(200);
    const id = await createNoteInPieces({ content, place: () => ({ title: "Longue", folderId: null }) }, { pieceChars: 500, pause: async () => {} });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(capturedIds()).toEqual([]);
    getNoteText(id)!.insert(0, "# ");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(captures.mock.calls).toEqual([[id, "# " + content]]);
  });

  test("note A, then note B 50 s later: each is captured 60 s after its own last change, with its text then", async () => {
    const a = createNote({ content: "a" });
    const b = createNote({ content: "b" });
    setNoteContent(a, "a1");
    await vi.advanceTimersByTimeAsync(50_000);
    setNoteContent(b, "b1"); // another note's edit does not postpone A
    await vi.advanceTimersByTimeAsync(9_999);
    expect(captures).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(captures.mock.calls).toEqual([[a, "a1"]]);
    setNoteContent(b, "b2"); // B's own edit moves B's capture to 60 s after it
    await vi.advanceTimersByTimeAsync(59_999);
    expect(capturedIds()).toEqual([a]);
    await vi.advanceTimersByTimeAsync(1);
    expect(captures.mock.calls).toEqual([[a, "a1"], [b, "b2"]]);
    await settle();
    expect([await contents(a), await contents(b)]).toEqual([["a1"], ["b2"]]);
  });

  test("a note changing at least once a minute (a remote device typing) holds back no other note's capture", async () => {
    const edited = createNote({ content: "x" });
    const busy = createNote({ content: "0" });
    setNoteContent(edited, "x1");
    for (let i = 1; i <= 10; i++) {
      await vi.advanceTimersByTimeAsync(59_000);
      setNoteContent(busy, String(i));
    }
    expect(captures.mock.calls).toEqual([[edited, "x1"]]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(captures.mock.calls).toEqual([[edited, "x1"], [busy, "10"]]);
  });

  test("a capture run by hand (the window closing) takes every waiting note at once, and their timers go", async () => {
    const a = createNote({ content: "x" });
    const b = createNote({ content: "y" });
    setNoteContent(a, "a1");
    await vi.advanceTimersByTimeAsync(30_000);
    setNoteContent(b, "b1");
    await captureChangedNotes();
    expect(captures.mock.calls.sort()).toEqual([[a, "a1"], [b, "b1"]].sort());
    expect([await contents(a), await contents(b)]).toEqual([["a1"], ["b1"]]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(captures).toHaveBeenCalledTimes(2);
  });
});

describe("deleting a note", () => {
  let kept = "";
  beforeAll(() => void (kept = createNote({ content: "autre" })));

  async function noteWithHistory(): Promise<string> {
    const id = createNote({ content: "x" });
    setNoteContent(id, "v1");
    await vi.advanceTimersByTimeAsync(60_000);
    await settle();
    setNoteContent(id, "v2");
    await vi.advanceTimersByTimeAsync(60_000);
    await settle();
    expect(await contents(id)).toEqual(["v2", "v1"]);
    return id;
  }

  beforeAll(async () => {
    await captureSnapshot(kept, "autre");
  });

  test.each([
    { name: "from the note view", remove: (id: string) => deleteNote(id) },
    { name: "in a selection from the sidebar", remove: (id: string) => deleteSelection({ noteIds: [id] }) },
    {
      name: "on another device (an update from the sync)",
      remove: (id: string) => {
        const peer = new Y.Doc();
        Y.applyUpdate(peer, Y.encodeStateAsUpdate(workspaceDoc));
        peer.getMap("contents").delete(id);
        peer.getMap("notes").delete(id);
        Y.applyUpdate(workspaceDoc, Y.encodeStateAsUpdate(peer, Y.encodeStateVector(workspaceDoc)), "sync");
      },
    },
  ])("$name deletes its history and nobody else's", async ({ remove }) => {
    const id = await noteWithHistory();
    remove(id);
    await vi.waitFor(async () => expect(await contents(id)).toEqual([]));
    expect(await contents(kept)).toEqual(["autre"]);
  });

  test("an edit just before the deletion is not captured after it", async () => {
    const id = await noteWithHistory();
    setNoteContent(id, "dernière");
    const inFlight = captureChangedNotes(); // a capture already reading when the note goes
    deleteNote(id);
    await inFlight;
    await vi.advanceTimersByTimeAsync(60_000);
    await vi.waitFor(async () => expect(await contents(id)).toEqual([]));
    await settle();
    expect(await contents(id)).toEqual([]);
  });

  test("a note brought back before its turn keeps its history", async () => {
    const id = await noteWithHistory();
    const undo = new Y.UndoManager(contentsMap);
    undo.stopCapturing();
    deleteNote(id);
    undo.undo(); // its text is back in the same turn
    await vi.waitFor(() => expect(getNoteContent(id)).toBe("v2"));
    await historyDb.deleteNoteHistory(id, () => false); // wait for the queued deletion's turn to pass
    expect(await contents(id)).toEqual(["v2", "v1"]);
    undo.destroy();
  });
});
