// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { forceCloseDatabase } from "fake-indexeddb";
import { afterEach, beforeAll, expect, test, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import * as Y from "yjs";
import { IndexeddbPersistence } from "y-indexeddb";
import { Blob as NodeBlob } from "node:buffer";
import { BLOB_MIN_BYTES } from "./storedUpdates";
import { unitWaitLimitMs } from "../testing/patience";
import { openingAfter } from "../testing/gatedIndexedDB";
import { holdCommits } from "../testing/heldCommits";
import { boundTo, freshWorkspace } from "../testing/replicas";
import type { WorkspacePersistence } from "./persistence";
import * as store from "./index";

// jsdom's Blob does not survive fake-indexeddb's structured clone; a browser's (and Node's) does.
vi.stubGlobal("Blob", NodeBlob);

// What a new frame's indexedDB does: opens through fake-indexeddb's factory, after `refusals` refusals.
const fresh = vi.hoisted(() => ({ refusals: 0, opens: 0 }));
vi.mock("./storageFrames", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./storageFrames")>();
  const [{ indexedDB: factory }, { frameFactory }] = await Promise.all([import("fake-indexeddb"), import("../testing/frameFactory")]);
  const frame = frameFactory(fresh, factory);
  return { ...actual, freshIndexedDB: () => frame };
});

/** A flush that must end: one that never does fails the test instead of holding the run. */
async function boundedFlush(p: { flush(): Promise<void> }): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const never = new Promise<never>((_, fail) => (timer = setTimeout(() => fail(new Error("flush never ended")), unitWaitLimitMs)));
  await Promise.race([p.flush(), never]).finally(() => clearTimeout(timer));
}


type Store = typeof store;

/** A page load: a new workspace over whatever the database holds, and the store as seen from it. */
async function loadPage(): Promise<Store> {
  return boundTo(store, freshWorkspace({ database: store.workspaceDbName }));
}

async function unloadPage(s: Store) {
  // Closing waits for the pending write transactions to finish.
  await s.workspacePersistence.destroy();
}

function lists(s: Store) {
  return { notes: s.listNotes(), folders: s.listFolders(), texts: s.listNotes().map((n) => s.getNoteContent(n.id)) };
}

// The page the test set-up made for this file is none of these tests' pages: left open, it would give way to
// their database deletions, open again and store its empty document in the next test's database.
beforeAll(() => store.currentWorkspace().persistence.destroy());

afterEach(async () => {
  vi.useRealTimers();
  cleanup();
  vi.restoreAllMocks();
  await new Promise<void>((ok) => {
    const req = indexedDB.deleteDatabase("tolvar-notes-workspace");
    req.onsuccess = req.onerror = () => ok();
  });
});

test("notes, folders and texts survive a restart", async () => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  expect(first.getPersistenceStatus()).toEqual({ state: "ready", failure: null });
  const f = first.createFolder("Projets");
  const id = first.createNote({ title: "Plan", content: "# Plan\n", folderId: f });
  first.importMarkdownFiles([{ name: "a.md", content: "a" }, { name: "b.md", content: "b" }]);
  first.getNoteText(id)!.insert(7, "suite");
  first.updateNote(id, { pinned: true });
  const before = lists(first);
  await unloadPage(first);

  const second = await loadPage();
  expect(second.listNotes()).toEqual([]);
  const synced = await second.workspacePersistence.whenSynced;
  expect(synced.synced).toBe(true);
  expect(lists(second)).toEqual(before);
  expect(second.getNoteContent(id)).toBe("# Plan\nsuite");
  await unloadPage(second);
});

test("a database another script made empty before the page's first open still stores everything", async () => {
  // Opening a database that does not exist, without creating stores (a probe, another tab's old code),
  // leaves it at version 1 with none: the page's own open then sees no upgrade to make.
  await new Promise<void>((ok, fail) => {
    const req = indexedDB.open("tolvar-notes-workspace");
    req.onsuccess = () => {
      req.result.close();
      ok();
    };
    req.onerror = () => fail(req.error);
  });
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  expect(first.getPersistenceStatus()).toEqual({ state: "ready", failure: null });
  const id = first.createNote({ title: "Plan", content: "# Plan\n" });
  await unloadPage(first);

  const second = await loadPage();
  await second.workspacePersistence.whenSynced;
  expect(second.getNoteContent(id)).toBe("# Plan\n");
  await unloadPage(second);
});

test("a hook mounted before loading ends bumps once when the stored notes arrive", async () => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  first.createNote({ title: "Gardée" });
  await unloadPage(first);

  const second = await loadPage();
  const versions: number[] = [];
  function Probe() {
    versions.push(second.useWorkspaceVersion());
    return null;
  }
  render(<Probe />);
  expect(second.workspacePersistence.synced).toBe(false);
  await act(() => second.workspacePersistence.whenSynced);
  expect(second.listNotes().map((n) => n.title)).toEqual(["Gardée"]);
  // The load's own change events are not redrawn (they come in slices): one bump, for the first "synced".
  expect(versions[versions.length - 1]).toBe(1);
  await unloadPage(second);
});

test("a database that cannot be opened settles loading and reports that changes are not saved", async () => {
  vi.spyOn(indexedDB, "open").mockImplementation(() => {
    throw new DOMException("blocked", "SecurityError");
  });
  const s = await loadPage();
  const seen: string[] = [];
  s.subscribePersistenceStatus((st) => seen.push(st.state));
  await s.workspacePersistence.whenSynced;
  expect(s.getPersistenceStatus()).toEqual({
    state: "failed",
    failure: "Les modifications ne sont pas enregistrées : le stockage local de cet appareil est indisponible.",
  });
  const id = s.createNote({ content: "en mémoire" });
  expect(s.getNoteContent(id)).toBe("en mémoire");
});

test.each([
  ["refused for quota", () => { throw new DOMException("full", "QuotaExceededError"); }, "Les modifications ne sont pas enregistrées : l'espace de stockage de cet appareil est plein."],
  ["aborted transaction", function (this: IDBObjectStore) { this.transaction.abort(); return undefined; }, "Les modifications ne sont pas enregistrées : le stockage local de cet appareil est indisponible."],
])("a write %s is reported, and the next write closes the gap so nothing is lost on restart", async (_name, failingAdd, message) => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  const kept = first.createNote({ title: "Avant" });
  await new Promise((r) => setTimeout(r, 20));

  const realAdd = IDBObjectStore.prototype.add;
  const spy = vi.spyOn(IDBObjectStore.prototype, "add").mockImplementation(function (this: IDBObjectStore, ...args) {
    const r = (failingAdd as (this: IDBObjectStore) => IDBRequest | undefined).call(this);
    return r ?? realAdd.apply(this, args as Parameters<typeof realAdd>);
  });
  const lost = first.createNote({ title: "Pendant la panne", content: "texte" });
  await vi.waitFor(() => expect(first.getPersistenceStatus()).toEqual({ state: "failed", failure: message }));

  spy.mockRestore();
  const after = first.createNote({ title: "Après" });
  await vi.waitFor(() => expect(first.getPersistenceStatus().state).toBe("ready"));
  await unloadPage(first);

  const second = await loadPage();
  await second.workspacePersistence.whenSynced;
  expect(second.listNotes().map((n) => n.id).sort()).toEqual([kept, lost, after].sort());
  expect(second.getNoteContent(lost)).toBe("texte");
  await unloadPage(second);
});

function readUpdatesStore<T>(read: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  return new Promise((ok, fail) => {
    const open = indexedDB.open("tolvar-notes-workspace");
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const req = read(open.result.transaction(["updates"], "readonly").objectStore("updates"));
      req.onsuccess = () => {
        open.result.close();
        ok(req.result);
      };
      req.onerror = () => fail(req.error);
    };
  });
}

const storedRecordCount = () => readUpdatesStore((s) => s.count());
/** How each stored record is kept: "bytes" (y-indexeddb's form) or "blob". */
const storedForms = async () =>
  (await readUpdatesStore((s) => s.getAll())).map((v) => (Object.prototype.toString.call(v) === "[object Uint8Array]" ? "bytes" : "blob"));

test("edits made while the stored notes load are kept, and loads that change nothing add no records", async () => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  const stored = first.createNote({ title: "Stockée", content: "ancienne" });
  await unloadPage(first);

  const second = await loadPage();
  // Before the database has even opened.
  const early = second.createNote({ title: "Pendant le chargement", content: "tôt" });
  await second.workspacePersistence.whenSynced;
  expect(second.getNoteContent(stored)).toBe("ancienne");
  const late = second.createNote({ title: "Après" });
  await unloadPage(second);

  const records = await storedRecordCount();
  for (let k = 0; k < 3; k++) {
    const idle = await loadPage();
    await idle.workspacePersistence.whenSynced;
    expect(idle.listNotes().map((n) => n.id).sort()).toEqual([stored, early, late].sort());
    expect(idle.getNoteContent(early)).toBe("tôt");
    await unloadPage(idle);
  }
  expect(await storedRecordCount()).toBe(records);
});

test("a database that opens but cannot be read still saves later changes, in full", async () => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  const old = first.createNote({ title: "Ancienne" });
  await unloadPage(first);

  const spy = vi.spyOn(IDBObjectStore.prototype, "getAll").mockImplementationOnce(() => {
    throw new DOMException("unreadable", "UnknownError");
  });
  const second = await loadPage();
  await second.workspacePersistence.whenSynced;
  spy.mockRestore();
  expect(second.getPersistenceStatus()).toEqual({
    state: "failed",
    failure: "Les modifications ne sont pas enregistrées : le stockage local de cet appareil est indisponible.",
  });
  const meanwhile = second.createNote({ title: "En mémoire", content: "a" });
  second.getNoteText(meanwhile)!.insert(1, "b");
  await vi.waitFor(() => expect(second.getPersistenceStatus().state).toBe("ready"));
  await unloadPage(second);

  const third = await loadPage();
  await third.workspacePersistence.whenSynced;
  expect(third.listNotes().map((n) => n.id).sort()).toEqual([old, meanwhile].sort());
  expect(third.getNoteContent(meanwhile)).toBe("ab");
  await unloadPage(third);
});

test("a database written by y-indexeddb's stock class loads, and small updates stay in its layout", async () => {
  // A database written by y-indexeddb's stock class, as any earlier version of the page left it.
  const stockDoc = new Y.Doc();
  const stock = new IndexeddbPersistence("tolvar-notes-workspace", stockDoc);
  await stock.whenSynced;
  const rec = new Y.Map<unknown>([["id", "n1"], ["title", "Écrite avant"], ["folderId", null]]);
  stockDoc.transact(() => {
    stockDoc.getMap("notes").set("n1", rec);
    stockDoc.getMap("contents").set("n1", new Y.Text("texte d'origine"));
  });
  await stock.destroy();

  const page = await loadPage();
  await page.workspacePersistence.whenSynced;
  expect(page.getNote("n1")?.title).toBe("Écrite avant");
  page.setNoteContent("n1", "texte repris");
  const added = page.createNote({ title: "Ajoutée" });
  await unloadPage(page);

  const readerDoc = new Y.Doc();
  const reader = new IndexeddbPersistence("tolvar-notes-workspace", readerDoc);
  await reader.whenSynced;
  expect(readerDoc.getMap("contents").get("n1")?.toString()).toBe("texte repris");
  expect((readerDoc.getMap("notes").get(added) as Y.Map<unknown>).get("title")).toBe("Ajoutée");
  await reader.destroy();
});

test("a stored state left in many medium records is merged into one after loading, losing nothing", async () => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  // Imports of a few files at a time: forty records of about 40 KB, far below the count that trims.
  const body = "paragraphe de note importée\n".repeat(1500);
  for (let k = 0; k < 40; k++) first.importMarkdownFiles([{ name: `Import ${k}.md`, content: `# ${k}\n${body}` }]);
  const before = lists(first);
  await unloadPage(first);
  expect(await storedRecordCount()).toBe(40);

  const second = await loadPage();
  await second.workspacePersistence.whenSynced;
  await vi.waitFor(async () => expect(await storedRecordCount()).toBe(1), { interval: 100 });
  await unloadPage(second);

  const third = await loadPage();
  await third.workspacePersistence.whenSynced;
  expect(lists(third)).toEqual(before);
  await unloadPage(third);
});

test("a large state is stored as one Blob record, including one the stock class left as bytes", async () => {
  const big = "ligne d'une longue note collée\n".repeat(40_000);
  const stockDoc = new Y.Doc();
  const stock = new IndexeddbPersistence("tolvar-notes-workspace", stockDoc);
  await stock.whenSynced;
  stockDoc.transact(() => {
    stockDoc.getMap("notes").set("n1", new Y.Map<unknown>([["id", "n1"], ["title", "Grande"], ["folderId", null]]));
    stockDoc.getMap("contents").set("n1", new Y.Text(big));
  });
  await stock.destroy();
  expect(new Set(await storedForms())).toEqual(new Set(["bytes"]));

  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  expect(first.getNoteContent("n1")).toBe(big);
  await vi.waitFor(async () => expect(await storedForms()).toEqual(["blob"]), { interval: 100 });
  // A paste at least as large is a record of its own, kept as a Blob; an edit stays bytes.
  const pasted = first.createNote({ title: "Collée", content: "x".repeat(BLOB_MIN_BYTES) });
  first.getNoteText("n1")!.insert(0, "début ");
  await unloadPage(first);
  expect(await storedForms()).toEqual(["blob", "blob", "bytes"]);

  const second = await loadPage();
  await second.workspacePersistence.whenSynced;
  expect(second.getNoteContent("n1")).toBe("début " + big);
  expect(second.getNoteContent(pasted)).toBe("x".repeat(BLOB_MIN_BYTES));
  await unloadPage(second);
});

test("merging the records keeps what another page stored after this one loaded", async () => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  const body = "paragraphe de note importée\n".repeat(1500);
  for (let k = 0; k < 40; k++) first.importMarkdownFiles([{ name: `Import ${k}.md`, content: body }]);
  await unloadPage(first);

  // Two pages open at once: the second loads (and will merge the forty records) while the first,
  // loaded before it, goes on writing.
  const older = await loadPage();
  await older.workspacePersistence.whenSynced;
  const younger = await loadPage();
  await younger.workspacePersistence.whenSynced;
  const written = older.createNote({ title: "Écrite dans l'autre onglet", content: "à garder" });
  await vi.waitFor(async () => expect(await storedRecordCount()).toBeLessThanOrEqual(2), { interval: 100 });
  await unloadPage(older);
  await unloadPage(younger);

  const third = await loadPage();
  await third.workspacePersistence.whenSynced;
  expect(third.getNoteContent(written)).toBe("à garder");
  expect(third.listNotes()).toHaveLength(41);
  await unloadPage(third);
});

test("flush resolves only once the writes issued before it have committed, and is told when they have", async () => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  await first.workspacePersistence.flush();
  const p = first.workspacePersistence;
  const seen: boolean[] = [];
  p.on("writes", (writing: boolean) => seen.push(writing));

  // Commits held back, as a storage process busy elsewhere holds them.
  const { commits } = holdCommits();
  const id = first.createNote({ title: "Juste avant de quitter" });
  expect(p.writing).toBe(true);
  let flushed = false;
  const flushing = p.flush().then(() => (flushed = true));
  await vi.waitFor(() => expect(commits.length).toBe(1)); // the note's write
  await new Promise((r) => setTimeout(r, 0));
  expect([flushed, p.writing]).toEqual([false, true]);
  commits.shift()!();
  // The flush's own transaction runs only after it, and the flush waits for that one too.
  await vi.waitFor(() => expect(commits.length).toBe(1));
  expect([flushed, p.writing]).toEqual([false, false]);
  vi.restoreAllMocks();
  commits.shift()!();
  await flushing;
  expect([flushed, p.writing, seen]).toEqual([true, false, [true, false]]);
  await unloadPage(first);
  expect(await p.flush()).toBeUndefined(); // a closed database: nothing to wait for, no hang

  const second = await loadPage();
  await second.workspacePersistence.whenSynced;
  expect(second.getNote(id)?.title).toBe("Juste avant de quitter");
  await unloadPage(second);
});

test.each([
  { name: "the new storage process answers at once", freshRefusals: 0 },
  { name: "the new storage process is not up for the first attempts", freshRefusals: 2 },
])("a connection closed under the store is opened again through a new frame, and everything written meanwhile lands: $name", async ({ freshRefusals }) => {
  const first = await loadPage();
  const p = first.workspacePersistence as WorkspacePersistence;
  await p.whenSynced;
  const before = first.createNote({ title: "Avant", content: "a" });
  await p.flush();
  const seen: string[] = [];
  first.subscribePersistenceStatus((st) => seen.push(st.state));

  // The storage process ends: as in WebKit, the page's own indexedDB refuses every open from then on,
  // and a new frame's reaches the new process once it is up.
  const ownOpen = vi.spyOn(indexedDB, "open").mockImplementation(() => {
    throw new DOMException("Connection to Indexed Database server lost", "UnknownError");
  });
  fresh.refusals = freshRefusals;
  fresh.opens = 0;
  // (its type declaration asks for the class; it takes a connection)
  forceCloseDatabase(p.db! as unknown as typeof IDBDatabase);
  await vi.waitFor(() => expect(first.getPersistenceStatus().state).toBe("failed"));
  // Typed in the gap: only in the document for now, and the indicator must not call it saved.
  const gap = first.createNote({ title: "Pendant la coupure", content: "b" });
  first.getNoteText(before)!.insert(1, "c");
  expect(first.getPersistenceStatus().state).toBe("failed");
  // The quit's flush waits for the connection opened again and the writes through it.
  await boundedFlush(p);
  expect(first.getPersistenceStatus()).toEqual({ state: "ready", failure: null });
  expect(fresh.opens).toBe(freshRefusals + 1);
  const after = first.createNote({ title: "Après", content: "d" });
  await boundedFlush(p);
  expect(seen).toEqual(["failed", "ready"]);
  await unloadPage(first);
  ownOpen.mockRestore();

  const second = await loadPage();
  await second.workspacePersistence.whenSynced;
  expect(second.listNotes().map((n) => n.id).sort()).toEqual([before, gap, after].sort());
  expect([before, gap, after].map((id) => second.getNoteContent(id))).toEqual(["ac", "b", "d"]);
  await unloadPage(second);
});

test("an opening the storage leaves unanswered is told after a while, still loading, until the notes load", async () => {
  const first = await loadPage();
  await first.workspacePersistence.whenSynced;
  const stored = first.createNote({ title: "Déjà là" });
  await first.workspacePersistence.flush();
  await unloadPage(first);

  // The storage process hangs before the page opens the database: the opening is held, neither refused
  // nor answered, until the test lets it through.
  let answer!: () => void;
  const held = openingAfter(
    { open: indexedDB.open.bind(indexedDB), databases: () => indexedDB.databases() } as IDBFactory,
    new Promise<void>((r) => (answer = r)),
  );
  vi.spyOn(indexedDB, "open").mockImplementation((name) => held.open(name));
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
  vi.setSystemTime(new Date(2026, 11, 16, 14, 5, 0));
  const second = await loadPage();
  const p = second.workspacePersistence;
  const seen: (string | null)[] = [];
  second.subscribePersistenceStatus((st) => seen.push(st.failure));
  await vi.advanceTimersByTimeAsync(14_000);
  expect(second.getPersistenceStatus()).toEqual({ state: "loading", failure: null });
  await vi.advanceTimersByTimeAsync(1000);
  const warning =
    "Les notes enregistrées ne sont pas encore chargées depuis 14:05:00 : le stockage du navigateur ne répond pas. " +
    "Vos modifications sont gardées dans cette fenêtre.";
  // Still loading, not failed: a hung storage must not be taken for a damaged one.
  expect([second.getPersistenceStatus(), p.synced]).toEqual([{ state: "loading", failure: warning }, false]);
  const early = second.createNote({ title: "Pendant l'attente" });
  vi.useRealTimers();

  // The storage answers: the stored notes load beside the one made meanwhile, and the warning goes.
  answer();
  await p.whenSynced;
  expect(second.getPersistenceStatus()).toEqual({ state: "ready", failure: null });
  expect(seen).toEqual([warning, null]);
  expect(second.listNotes().map((n) => n.id).sort()).toEqual([stored, early].sort());
  await boundedFlush(p);
  await unloadPage(second);
  vi.restoreAllMocks();

  const third = await loadPage();
  await third.workspacePersistence.whenSynced;
  expect(third.listNotes().map((n) => n.id).sort()).toEqual([stored, early].sort());
  await unloadPage(third);
});

test.each([
  { name: "the wall clock left alone", wallStep: 0, told: "14:05:00" },
  { name: "the wall clock set back an hour meanwhile", wallStep: -3_600_000, told: "13:05:00" },
])("writes the storage leaves unanswered are told after a while, and the warning goes once they commit: $name", async ({ wallStep, told }) => {
  const first = await loadPage();
  const p = first.workspacePersistence;
  await p.whenSynced;
  await p.flush();
  const seen: (string | null)[] = [];
  first.subscribePersistenceStatus((st) => seen.push(st.failure));

  // The storage process stops (as under SIGSTOP): nothing is refused, nothing commits.
  const { commits } = holdCommits();
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
  vi.setSystemTime(new Date(2026, 11, 16, 14, 5, 0));
  const id = first.createNote({ title: "Pendant que le stockage dort" });
  await vi.advanceTimersByTimeAsync(5000);
  vi.setSystemTime(Date.now() + wallStep);
  await vi.advanceTimersByTimeAsync(9000);
  expect([first.getPersistenceStatus(), p.writing]).toEqual([{ state: "ready", failure: null }, true]);
  await vi.advanceTimersByTimeAsync(1000);
  const warning = `Les modifications ne sont plus enregistrées depuis ${told} : le stockage du navigateur ne répond pas.`;
  expect([first.getPersistenceStatus(), p.writing]).toEqual([{ state: "ready", failure: warning }, true]);
  vi.useRealTimers();

  // The storage resumes: what waited commits, and the warning goes.
  await vi.waitFor(() => expect(commits.length).toBeGreaterThan(0));
  vi.restoreAllMocks();
  commits.splice(0).forEach((commit) => commit());
  await boundedFlush(p);
  expect(first.getPersistenceStatus()).toEqual({ state: "ready", failure: null });
  expect(seen).toEqual([warning, null]);
  await unloadPage(first);

  const second = await loadPage();
  await second.workspacePersistence.whenSynced;
  expect(second.getNote(id)?.title).toBe("Pendant que le stockage dort");
  await unloadPage(second);
});
