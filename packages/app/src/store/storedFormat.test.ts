import "fake-indexeddb/auto";
import { afterEach, expect, test } from "vitest";
import { inflateSync } from "node:zlib";
import * as Y from "yjs";
import { WorkspacePersistence } from "./persistence";
import fixture from "./fixtures/workspaceWrittenBefore.json";

const name = "tolvar-notes-workspace";

type Content = string | { repeat: string; times: number };
const texts = (contents: Record<string, Content>) =>
  Object.fromEntries(Object.entries(contents).map(([id, c]) => [id, typeof c === "string" ? c : c.repeat.repeat(c.times)]));

/** Puts the fixture's records in the database, under their own keys and in their own form. */
function storeFixture(): Promise<void> {
  return new Promise((ok, fail) => {
    const open = indexedDB.open(name, fixture.version);
    open.onupgradeneeded = () => {
      open.result.createObjectStore("updates", { autoIncrement: true });
      open.result.createObjectStore("custom");
    };
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction(["updates"], "readwrite");
      for (const r of fixture.records) {
        const bytes = new Uint8Array(inflateSync(Buffer.from(r.deflated, "base64")));
        tx.objectStore("updates").put(r.form === "blob" ? new Blob([bytes]) : bytes, r.key);
      }
      tx.oncomplete = () => {
        db.close();
        ok();
      };
      tx.onerror = () => fail(tx.error);
    };
  });
}

function deleteDatabase(): Promise<void> {
  return new Promise((ok) => {
    const req = indexedDB.deleteDatabase(name);
    req.onsuccess = req.onerror = () => ok();
  });
}

afterEach(deleteDatabase);

async function load(): Promise<{ doc: Y.Doc; p: WorkspacePersistence }> {
  const doc = new Y.Doc();
  const p = new WorkspacePersistence(name, doc, () => indexedDB);
  await p.whenSynced;
  return { doc, p };
}

const held = (doc: Y.Doc) => ({
  notes: doc.getMap("notes").toJSON(),
  folders: doc.getMap("folders").toJSON(),
  contents: doc.getMap("contents").toJSON(),
});

test("a workspace database written before loads unchanged, and takes later edits in the same layout", async () => {
  await storeFixture();
  const expected = { ...fixture.expected, contents: texts(fixture.expected.contents) };
  const first = await load();
  expect([first.p.state, first.p.recordsAtLoad]).toEqual(["ready", fixture.records.length]);
  expect(held(first.doc)).toEqual(expected);

  const [id] = Object.keys(fixture.expected.notes);
  const text = first.doc.getMap<Y.Text>("contents").get(id)!;
  text.insert(text.length, "ajout après la reprise\n");
  await first.p.flush();
  await first.p.destroy();

  const second = await load();
  expect(held(second.doc)).toEqual({ ...expected, contents: { ...expected.contents, [id]: text.toString() } });
  await second.p.destroy();
});
