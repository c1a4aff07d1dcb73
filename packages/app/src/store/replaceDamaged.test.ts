// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { Blob as NodeBlob } from "node:buffer";
import { WorkspacePersistence } from "./persistence";

// jsdom's Blob does not survive fake-indexeddb's structured clone; a browser's (and Node's) does.
vi.stubGlobal("Blob", NodeBlob);

const name = "tolvar-replace-damaged";

function deleteDatabase(): Promise<void> {
  return new Promise((ok, fail) => {
    const req = indexedDB.deleteDatabase(name);
    req.onsuccess = () => ok();
    req.onerror = () => fail(req.error);
    // Blocked means a connection is still open: the files could not be moved from under it.
    req.onblocked = () => fail(new Error("a connection is still open"));
  });
}

afterEach(() => deleteDatabase().catch(() => {}));

/** What a new page start finds in the database. */
async function reloaded(): Promise<Y.Doc> {
  const doc = new Y.Doc();
  const p = new WorkspacePersistence(name, doc, () => indexedDB);
  await p.whenSynced;
  await p.destroy();
  return doc;
}

test("the damaged database is let go while it is set aside; the new one holds the whole document", async () => {
  const doc = new Y.Doc();
  const p = new WorkspacePersistence(name, doc, () => indexedDB);
  await p.whenSynced;
  doc.getMap("notes").set("a", "avant");
  await p.flush();
  // Setting aside is like deleting it here: only possible once the page's connection is closed.
  const answer = await p.replaceDamaged(async () => {
    doc.getMap("notes").set("b", "pendant"); // an edit while the files are being moved
    await deleteDatabase();
    return "mis de côté";
  });
  expect(answer).toBe("mis de côté");
  doc.getMap("notes").set("c", "après");
  await vi.waitFor(() => expect(p.state).toBe("ready"));
  await p.flush();
  await p.destroy();
  expect((await reloaded()).getMap("notes").toJSON()).toEqual({ a: "avant", b: "pendant", c: "après" });
});

test("a set-aside that fails opens the database again as it was and says why", async () => {
  const doc = new Y.Doc();
  const p = new WorkspacePersistence(name, doc, () => indexedDB);
  await p.whenSynced;
  doc.getMap("notes").set("a", "gardée");
  await expect(p.replaceDamaged(async () => Promise.reject("refusé"))).rejects.toBe("refusé");
  doc.getMap("notes").set("b", "ensuite");
  await vi.waitFor(() => expect(p.state).toBe("ready"));
  await p.flush();
  await p.destroy();
  expect((await reloaded()).getMap("notes").toJSON()).toEqual({ a: "gardée", b: "ensuite" });
});

test("the first load's record count is kept, for telling an empty load from a stored workspace", async () => {
  const doc = new Y.Doc();
  const p = new WorkspacePersistence(name, doc, () => indexedDB);
  expect(p.recordsAtLoad).toBeNull();
  await p.whenSynced;
  expect(p.recordsAtLoad).toBe(0);
  doc.getMap("notes").set("a", "x");
  await p.flush();
  await p.destroy();
  const again = new WorkspacePersistence(name, new Y.Doc(), () => indexedDB);
  await again.whenSynced;
  expect(again.recordsAtLoad).toBe(1);
  await again.destroy();
});

test("a refusal at the first open that passes is not taken for damage: one more try loads the workspace", async () => {
  const before = new Y.Doc();
  const first = new WorkspacePersistence(name, before, () => indexedDB);
  await first.whenSynced;
  before.getMap("notes").set("a", "gardée");
  await first.flush();
  await first.destroy();

  const refuse = vi.spyOn(indexedDB, "open").mockImplementationOnce(() => {
    throw new DOMException("Unable to open database file on disk", "UnknownError");
  });
  const doc = new Y.Doc();
  const p = new WorkspacePersistence(name, doc, () => indexedDB);
  await p.whenSynced;
  refuse.mockRestore();
  expect([p.state, p.recordsAtLoad]).toEqual(["failed", null]);
  expect(await p.retryFirstOpen()).toBe(true);
  expect(doc.getMap("notes").get("a")).toBe("gardée");
  expect(p.recordsAtLoad).toBe(1);
  await vi.waitFor(() => expect(p.state).toBe("ready"));
  await p.destroy();
});
