import { describe, expect, it } from "vitest";
import { contentHash } from "./naming";
import { planDiskToWorkspace, planStale } from "./plan";
import { seenSince, sighted, sizeAndTimeProve, timeGrainMs } from "./racy";
import { loadSyncedFiles, mirrorFilesKey, type MirrorFileRecord } from "./records";
import { mirrorHarness } from "./testing/harness";

const R = "TolvarNotes";
const wholeSecond = 1_700_000_003_000;

describe("equal size and time, within the file system's time grain", () => {
  it.each([
    // name, the file's time, seen at, read at, racy afterwards
    ["whole-second time read at once", wholeSecond, 100, 100, true],
    ["whole-second time read just under a grain later", wholeSecond, 100, 100 + timeGrainMs - 1, true],
    ["whole-second time read a grain later", wholeSecond, 100, 100 + timeGrainMs, false],
    ["a time finer than a second: stamped finer, settled at once", wholeSecond + 417, 100, 100, false],
  ])("%s", (_, m, seenAt, readAt, racy) => {
    const rec = sighted({ h: "1:1", m, s: 3, u: true }, seenAt, readAt);
    expect(rec.u === true).toBe(racy);
    expect(sizeAndTimeProve(rec)).toBe(!racy);
    // the sighting stays with the record of this very size and time, for the next read to count from
    expect(seenSince(rec, m, 3)).toBe(seenAt);
    expect(seenSince(rec, m, 4)).toBeUndefined();
  });

  it("a racy record's file is read though size and time are equal, and read before it is removed", () => {
    const scan = new Map([[`${R}/A.md`, { path: `${R}/A.md`, m: wholeSecond, s: 3 }]]);
    const records = new Map<string, MirrorFileRecord>([[`${R}/A.md`, { h: "1:1", m: wholeSecond, s: 3, u: true }]]);
    const live = new Map([[`${R}/A.md`, { note: { id: "A", title: "A", folderId: null, archived: false, createdAt: 1 }, path: `${R}/A.md` }]]);
    const plan = planDiskToWorkspace(scan, records, live, () => false);
    expect(plan.unchanged).toEqual([]);
    expect(plan.reads.map((r) => r.key)).toEqual([`${R}/A.md`]);
    const stale = planStale(records, new Set(), scan, new Set(), () => false);
    expect(stale.remove.map((r) => r.verify)).toEqual([true]);
  });

  it("the racy mark is stored and read back", () => {
    const h = mirrorHarness();
    h.storage.setItem(mirrorFilesKey, JSON.stringify({ [`${R}/a.md`]: { h: "1:1", m: wholeSecond, s: 3, u: true } }));
    expect(loadSyncedFiles(h.storage).get(`${R}/a.md`)).toEqual({ h: "1:1", m: wholeSecond, s: 3, u: true });
  });
});

describe("another program's save of the same size, its time set to the one recorded", () => {
  type H = ReturnType<typeof mirrorHarness>;
  const path = `${R}/Plan.md`;
  it.each([
    ["saved in place within the same second", (h: H, text: string) => h.fs.outside.writeInSameTick(path, text)],
    [
      "cp -p of a copy stamped that second",
      (h: H, text: string, m: number) => {
        h.fs.outside.write(path, text);
        h.fs.outside.setTime(path, m);
      },
    ],
    [
      "rsync -t: a new file renamed over it, then its time set",
      (h: H, text: string, m: number) => {
        h.fs.outside.write(`${R}/.Plan.md.rsync`, text);
        h.fs.outside.rename(`${R}/.Plan.md.rsync`, path);
        h.fs.outside.setTime(path, m);
      },
    ],
    [
      "edited, its time moved on, then touch -r back to a file of that second",
      (h: H, text: string, m: number) => {
        h.fs.outside.writeInSameTick(path, text);
        h.fs.outside.setTime(path, m + 5000);
        h.fs.outside.setTime(path, m);
      },
    ],
  ])("%s: the next pass reads it; the app's text goes to the history", async (_, save) => {
    const h = mirrorHarness({ timeGrainMs: 1000 });
    const id = h.store.createNote({ title: "Plan", content: "abc" });
    await h.pass();
    const m = h.fs.outside.timeOf(path)!;
    expect(h.state.files.get(path)).toMatchObject({ m, s: 3, h: contentHash("abc") });
    save(h, "xyz", m);
    expect(h.fs.outside.timeOf(path)).toBe(m);
    await h.pass();
    expect(h.store.getNoteContent(id)).toBe("xyz");
    expect(h.versions).toEqual([{ noteId: id, text: "abc" }]);
    expect(h.fs.read(path)).toBe("xyz");
  });

  it("the file is read on each pass until one reads it a grain after its time was seen; then size and time do", async () => {
    const h = mirrorHarness({ timeGrainMs: 1000 });
    let t = 0;
    const at = (ms: number) => {
      t = ms;
      h.fs.resetCalls();
      return h.pass({ slices: { now: () => t } });
    };
    h.store.createNote({ title: "Plan", content: "abc" });
    await at(0);
    const reads: number[] = [];
    for (const ms of [500, 600, 600 + timeGrainMs, 700 + timeGrainMs]) {
      await at(ms);
      reads.push(h.fs.calls.readTextFile);
    }
    expect(reads).toEqual([1, 1, 1, 0]);
    expect(h.state.files.get(`${R}/Plan.md`)?.u).toBeUndefined();
    expect(h.store.getNoteContent(h.store.listNotes()[0].id)).toBe("abc");
  });
});
