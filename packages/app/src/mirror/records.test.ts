import { describe, expect, it } from "vitest";
import {
  journalFileRecords, loadSyncedDirs, loadSyncedFiles, mirrorFilesKey, saveMirrorRecords, saveMirrorRecordsInSlices,
  type MirrorFileRecord,
} from "./records";
import { mapStorage } from "./testing/harness";

const records = (n: number) =>
  new Map<string, MirrorFileRecord>(
    Array.from({ length: n }, (_, i) => [`TolvarNotes/Dossier ${i % 50}/Note ${i} « é ».md`, { h: `${i}:abcdef${i}`, m: 1_700_000_000_000 + i, s: 900 + i, ...(i % 3 ? { n: `id${i}` } : {}) }]),
  );
const dirs = new Map([["tolvarnotes/dossier 0", "TolvarNotes/Dossier 0"]]);

describe("the records saved across the page's turns", () => {
  it.each([
    { name: "a few files: at once", n: 3, pausesAtLeast: 0, pausesAtMost: 0 },
    { name: "5,000 files: a pause at least every 64 Ki units of text", n: 5000, pausesAtLeast: 6, pausesAtMost: Infinity },
  ])("$name, the same text as a save in one go", async ({ n, pausesAtLeast, pausesAtMost }) => {
    const files = records(n);
    const once = mapStorage();
    expect(saveMirrorRecords(once, files, dirs)).toBe(true);
    const sliced = mapStorage();
    let pauses = 0;
    expect(await saveMirrorRecordsInSlices(sliced, files, dirs, async () => void pauses++)).toBe(true);
    expect(sliced.map).toEqual(once.map);
    expect(pauses).toBeGreaterThanOrEqual(Math.max(pausesAtLeast, Math.floor(once.map.get(mirrorFilesKey)!.length / (64 * 1024)) - 1));
    expect(pauses).toBeLessThanOrEqual(pausesAtMost);
    expect(loadSyncedFiles(sliced)).toEqual(files);
    expect(loadSyncedDirs(sliced)).toEqual(dirs);
  });

  it("a page closed during the save leaves the journal and the last full save: every record still loads", async () => {
    const storage = mapStorage();
    const before = records(4000);
    saveMirrorRecords(storage, before, dirs);
    const added = new Map<string, MirrorFileRecord>([["TolvarNotes/Import/Nouvelle.md", { h: "9:9", m: 5, s: 6, n: "neuve" }]]);
    journalFileRecords(storage, [...added]);
    const all = new Map([...before, ...added]);
    const closing = saveMirrorRecordsInSlices(storage, all, dirs, () => Promise.reject(new Error("fenêtre fermée")));
    await expect(closing).rejects.toThrow("fenêtre fermée");
    expect(loadSyncedFiles(storage)).toEqual(all);
  });

  it("storage refusing the text answers false", async () => {
    const full = { getItem: () => null, setItem: () => { throw new Error("QuotaExceededError"); } };
    expect(await saveMirrorRecordsInSlices(full, records(10), dirs)).toBe(false);
  });
});
