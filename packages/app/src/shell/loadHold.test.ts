// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, expect, test, vi } from "vitest";
import * as store from "../store";
import { encodeRecordsPreview, recordsPreviewKey } from "../store/recordsPreview";
import { openingAfter } from "../testing/gatedIndexedDB";
import { unitWaitLimitMs } from "../testing/patience";
import { freshWorkspace } from "../testing/replicas";
import { holdLoadForPreview } from "./loadHold";

const realIndexedDB = indexedDB;

afterEach(async () => {
  vi.unstubAllGlobals();
  localStorage.clear();
  await new Promise<void>((ok) => {
    const req = realIndexedDB.deleteDatabase(store.workspaceDbName);
    req.onsuccess = req.onerror = () => ok();
  });
});

const settleFor = (ms: number) => new Promise((r) => setTimeout(r, ms));
const loadPage = () => freshWorkspace({ database: store.workspaceDbName });

test("with no preview nothing is held; with one, loading waits until the frame is painted, or ends on its own", async () => {
  const plain = loadPage();
  holdLoadForPreview(plain);
  await plain.persistence.whenSynced; // not held
  const id = store.createNote({ title: "Plan" });
  await plain.persistence.flush();
  await plain.persistence.destroy();

  localStorage.setItem(recordsPreviewKey, encodeRecordsPreview([], []));
  let opened!: () => void;
  vi.stubGlobal("indexedDB", openingAfter(realIndexedDB, new Promise<void>((r) => (opened = r))));
  const drawn = loadPage();
  const hold = holdLoadForPreview(drawn, unitWaitLimitMs); // only the frame's painting ends this hold
  opened();
  await settleFor(300);
  expect(drawn.persistence.synced).toBe(false);
  hold.framePainted();
  await drawn.persistence.whenSynced;
  expect(store.listNotes().map((n) => n.id)).toEqual([id]);
  await drawn.persistence.destroy();

  // A frame never painted (a hidden window): loading ends all the same, once the hold's bound is past.
  const hidden = loadPage();
  holdLoadForPreview(hidden, 50);
  await hidden.persistence.whenSynced;
  expect(store.listNotes().map((n) => n.id)).toEqual([id]);
  await hidden.persistence.destroy();
});
