// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, expect, test, vi } from "vitest";
import { Blob as NodeBlob } from "node:buffer";
import { PREFERRED_TRIM_SIZE } from "y-indexeddb";
import { unitWaitLimitMs } from "../testing/patience";

// jsdom's Blob does not survive fake-indexeddb's structured clone; a browser's (and Node's) does.
vi.stubGlobal("Blob", NodeBlob);

// Each merge's encoding waits at a gate the test opens, and the merges under way are counted.
const merges = vi.hoisted(() => ({ active: 0, most: 0, started: 0, gate: Promise.resolve(), open: () => {} }));
vi.mock("./slicedEncode", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./slicedEncode")>();
  return {
    ...actual,
    encodeStateInParts: async (...args: Parameters<typeof actual.encodeStateInParts>) => {
      merges.active++;
      merges.started++;
      merges.most = Math.max(merges.most, merges.active);
      try {
        await merges.gate;
        return await actual.encodeStateInParts(...args);
      } finally {
        merges.active--;
      }
    },
  };
});

afterEach(async () => {
  await new Promise<void>((ok) => {
    const req = indexedDB.deleteDatabase("tolvar-notes-workspace");
    req.onsuccess = req.onerror = () => ok();
  });
});

async function until(condition: () => boolean): Promise<void> {
  const t0 = Date.now();
  while (!condition()) {
    if (Date.now() - t0 > unitWaitLimitMs) throw new Error("never came");
    await new Promise((r) => setTimeout(r, 20));
  }
}

test("a merge of the stored records waits for the one under way instead of running beside it", async () => {
  vi.resetModules();
  const page = await import("./index");
  page.installWorkspace(page.createWorkspace({ database: page.workspaceDbName }));
  await page.workspacePersistence.whenSynced;
  merges.gate = new Promise<void>((go) => (merges.open = go));
  for (let i = 0; i < PREFERRED_TRIM_SIZE; i++) page.createNote({ title: `Note ${i}` });
  await until(() => merges.started === 1); // 1 s after the last write
  // As many records again while the first merge is held: a second merge is due 1 s later.
  for (let i = 0; i < PREFERRED_TRIM_SIZE; i++) page.createNote({ title: `Encore ${i}` });
  await new Promise((r) => setTimeout(r, 1500));
  expect(merges.most).toBe(1);
  merges.open();
  merges.gate = Promise.resolve();
  await until(() => merges.started === 2 && merges.active === 0);
  expect(merges.most).toBe(1);
  await page.workspacePersistence.flush();
  await page.workspacePersistence.destroy();

  vi.resetModules();
  const next = await import("./index");
  next.installWorkspace(next.createWorkspace({ database: next.workspaceDbName }));
  await next.workspacePersistence.whenSynced;
  expect(next.listNotes()).toHaveLength(2 * PREFERRED_TRIM_SIZE);
  await next.workspacePersistence.destroy();
});
