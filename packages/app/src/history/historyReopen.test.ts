import "fake-indexeddb/auto";
import { forceCloseDatabase } from "fake-indexeddb";
import { afterEach, describe, expect, test, vi } from "vitest";
import { openAttemptsMs, refusedPauseMs } from "../store/reopeningDatabase";
import { mirrorHarness } from "../mirror/testing/harness";
import { captureDelayMs } from "./historyDb";

// What a new frame's indexedDB does: opens through fake-indexeddb's factory, after `refusals` refusals.
const fresh = vi.hoisted(() => ({ refusals: 0, opens: 0 }));
vi.mock("../store/storageFrames", async () => {
  const [{ indexedDB: factory }, { frameFactory }] = await Promise.all([import("fake-indexeddb"), import("../testing/frameFactory")]);
  const frame = frameFactory(fresh, factory);
  return { freshIndexedDB: () => frame };
});

type History = typeof import("./historyDb");

/** A page load: a new history module, with no connection yet. */
async function loadPage(): Promise<History> {
  vi.resetModules();
  return import("./historyDb");
}

const lost = () => new DOMException("Connection to Indexed Database server lost", "UnknownError");

/** How the page's connection to the history sees its storage process end. */
const endings: Record<string, (db: IDBDatabase) => void> = {
  "the connection says it closed": (db) => forceCloseDatabase(db as unknown as typeof IDBDatabase),
  "new transactions are refused without a word": (db) =>
    void vi.spyOn(db, "transaction").mockImplementation(() => {
      throw new DOMException("The database connection is closing.", "InvalidStateError");
    }),
  "its transactions abort": (db) => {
    const real = db.transaction.bind(db);
    vi.spyOn(db, "transaction").mockImplementation((...args: Parameters<IDBDatabase["transaction"]>) => {
      const tx = real(...args);
      queueMicrotask(() => tx.abort());
      return tx;
    });
  },
};

/** The storage process ends under a page whose history is open, its connection seeing it `how`. */
async function endStorage(page: History, how: string, refusals: number): Promise<void> {
  const db = await page.openHistoryDb();
  storageEnded(refusals);
  endings[how](db);
}

/**
 * As in WebKit once the storage process ended, the page's own indexedDB refuses every open from then on,
 * and a new frame's reaches the new process after `refusals` refusals.
 */
function storageEnded(refusals: number): void {
  vi.spyOn(indexedDB, "open").mockImplementation(() => {
    throw lost();
  });
  fresh.refusals = refusals;
  fresh.opens = 0;
}

const contents = async (page: History, noteId: string) => (await page.listSnapshots(noteId)).map((s) => s.content);

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("the version history after its storage process ended", () => {
  test.each([
    ...Object.keys(endings).map((how) => ({ how, refusals: 0 })),
    { how: "the connection says it closed", refusals: 2 },
  ])("is opened again through a new frame, and versions recorded then are there after a restart: $how, $refusals refusals", async ({ how, refusals }) => {
    const noteId = `note ${how} ${refusals}`;
    const page = await loadPage();
    expect(await page.captureSnapshot(noteId, "avant")).toBe("saved");
    await endStorage(page, how, refusals);

    expect(await page.captureSnapshot(noteId, "pendant")).toBe("saved");
    expect(await page.keepInHistory(noteId, "après")).toBe(true);
    expect(await contents(page, noteId)).toEqual(["après", "pendant", "avant"]);
    expect(fresh.opens).toBe(refusals + 1); // one connection opened again, then kept

    vi.restoreAllMocks(); // the next start talks to the new storage process from its own indexedDB
    expect(await contents(await loadPage(), noteId)).toEqual(["après", "pendant", "avant"]);
  });

  test("first opened after the storage process ended, it is opened through a new frame", async () => {
    const page = await loadPage();
    storageEnded(0);
    expect(await page.keepInHistory("note jamais ouverte", "première")).toBe(true);
    expect(fresh.opens).toBe(1);
    vi.restoreAllMocks();
    expect(await contents(await loadPage(), "note jamais ouverte")).toEqual(["première"]);
  });

  test("a storage that stays away fails each use, at once during a pause, and serves again once it is back", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
    const noteId = "note absente";
    const page = await loadPage();
    expect(await page.captureSnapshot(noteId, "avant")).toBe("saved");
    await endStorage(page, "the connection says it closed", Infinity);

    const kept = page.keepInHistory(noteId, "remplacé");
    await vi.advanceTimersByTimeAsync(openAttemptsMs); // the attempts to open, a few seconds apart
    expect(await kept).toBe(false);
    const tried = fresh.opens;
    expect(tried).toBeGreaterThan(1);
    expect(await page.captureSnapshot(noteId, "pendant", true)).toBe("failed");
    expect(await page.loadSnapshots(noteId)).toBeNull();
    expect(fresh.opens).toBe(tried); // within the pause nothing is tried: no caller waits for a refusal

    fresh.refusals = 0; // the new storage process is up
    vi.advanceTimersByTime(refusedPauseMs);
    expect(await page.keepInHistory(noteId, "remplacé")).toBe(true);
    vi.useRealTimers();
    vi.restoreAllMocks();
    expect(await contents(await loadPage(), noteId)).toEqual(["remplacé", "avant"]);
  });
});

test("a capture that fails while the storage is away is tried again, and lands once it is back", async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
  const page = await loadPage();
  const [{ startVersionCapture }, store] = await Promise.all([import("./capture"), import("../store")]);
  store.installWorkspace(store.createWorkspace());
  startVersionCapture();
  const id = store.createNote({ content: "a" });
  await endStorage(page, "the connection says it closed", Infinity);
  store.setNoteContent(id, "b");
  await vi.advanceTimersByTimeAsync(captureDelayMs + openAttemptsMs);
  expect(fresh.opens).toBeGreaterThan(1); // the capture was due, and failed

  fresh.refusals = 0; // the new storage process is up
  await vi.advanceTimersByTimeAsync(captureDelayMs + openAttemptsMs);
  vi.useRealTimers();
  // The capture's write is on its way through the database's own tasks, which no timer holds.
  await vi.waitFor(async () => expect(await contents(page, id)).toEqual(["b"]));
  vi.restoreAllMocks();
  expect(await contents(await loadPage(), id)).toEqual(["b"]);
});

describe("a text the mirror replaces while the history's storage process is gone keeps its copy", () => {
  test.each([
    { name: "in the history opened again", refusals: 0, inHistory: true },
    { name: "as a version note when the history cannot be opened", refusals: Infinity, inHistory: false },
  ])("$name", async ({ refusals, inHistory }) => {
    const page = await loadPage();
    const h = mirrorHarness({}, { keepVersion: page.keepInHistory });
    const id = h.store.createNote({ title: "Plan", content: "v1\n" });
    await h.pass();
    const readByEditor = h.fs.read("TolvarNotes/Plan.md")!; // another program opens the file now
    h.store.setNoteContent(id, "v1\najout de l'application\n");
    await h.pass();
    await endStorage(page, "the connection says it closed", refusals);
    // The other program saves its older copy: the file wins, and the note's text must be kept first.
    h.fs.outside.write("TolvarNotes/Plan.md", `${readByEditor}ligne de l'éditeur\n`);
    const report = await h.pass();

    expect(h.store.getNoteContent(id)).toBe("v1\nligne de l'éditeur\n");
    const copies = h.store
      .listNotes()
      .filter((n) => n.id !== id)
      .map((n) => h.store.getNoteContent(n.id));
    expect([report.appVersionsInHistory, copies]).toEqual(inHistory ? [1, []] : [0, ["v1\najout de l'application\n"]]);
    vi.restoreAllMocks();
    const snapshots = await contents(await loadPage(), id);
    expect(snapshots).toEqual(inHistory ? ["v1\najout de l'application\n"] : []);
  });
});
