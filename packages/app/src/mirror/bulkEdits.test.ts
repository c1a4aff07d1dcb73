import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { keepInHistory, keepManyInHistory, listSnapshots } from "../history/historyDb";
import { readHoldMs } from "./stepDisk";
import { mirrorHarness } from "./testing/harness";

/** Many files rewritten outside at once (a checkout, an rsync, a sync client), while the app is in use. */

const R = "TolvarNotes";

/** `count` notes mirrored, then each changed here and its file rewritten outside: both sides changed. */
async function changedOnBothSides(h: ReturnType<typeof mirrorHarness>, count: number) {
  const ids: string[] = [];
  for (let i = 0; i < count; i++) ids.push(h.store.createNote({ title: `Note ${i}`, content: `origine ${i}\n` }));
  await h.pass();
  ids.forEach((id, i) => {
    h.store.setNoteContent(id, `application ${i}\n`);
    h.fs.outside.write(`${R}/Note ${i}.md`, `dehors ${i}\n`);
  });
  return ids;
}

describe("many files rewritten outside at once", () => {
  it("the notes' own texts go to the history in a few writes, not one per file", async () => {
    const h = mirrorHarness();
    const ids = await changedOnBothSides(h, 300);
    const before = h.historyWrites.count;
    const report = await h.pass();
    expect(h.historyWrites.count - before).toBeLessThanOrEqual(3);
    expect(report.appVersionsInHistory).toBe(300);
    expect(ids.map((id) => h.store.getNoteContent(id))).toEqual(ids.map((_, i) => `dehors ${i}\n`));
    expect(new Set(h.versions.map((v) => `${v.noteId}:${v.text}`))).toEqual(new Set(ids.map((id, i) => `${id}:application ${i}\n`)));
  });

  it("through the page's history database: each note's replaced text is its newest snapshot", async () => {
    const h = mirrorHarness({}, { keepVersion: keepInHistory, keepVersions: keepManyInHistory });
    const ids = await changedOnBothSides(h, 40);
    await h.pass();
    for (const [i, id] of ids.entries()) {
      expect(h.store.getNoteContent(id)).toBe(`dehors ${i}\n`);
      expect((await listSnapshots(id))[0]?.content).toBe(`application ${i}\n`);
    }
  });

  it("a note edited here while the history is written keeps that edit too", async () => {
    let edit = () => undefined as void;
    const versions: string[] = [];
    const h = mirrorHarness({}, {
      keepVersion: async (_id, text) => (versions.push(text), true),
      keepVersions: async (entries) => {
        versions.push(...entries.map((e) => e.text));
        edit();
        return entries.map(() => true);
      },
    });
    const [id, other] = await changedOnBothSides(h, 2);
    edit = () => h.store.setNoteContent(id, "tapé pendant l'écriture\n");
    await h.pass();
    expect(versions).toEqual(["application 0\n", "application 1\n", "tapé pendant l'écriture\n"]);
    expect([h.store.getNoteContent(id), h.store.getNoteContent(other)]).toEqual(["dehors 0\n", "dehors 1\n"]);
  });

  it("a history that cannot keep them: each text becomes a note beside its own", async () => {
    const h = mirrorHarness({}, { keepVersion: async () => false, keepVersions: async (entries) => entries.map(() => false) });
    await changedOnBothSides(h, 3);
    const report = await h.pass();
    expect(report.appVersionsKept).toBe(3);
    expect(h.liveTitles().filter((t) => t.includes("version de l'application"))).toHaveLength(3);
  });

  it("the app's own edit reaches its file while they are still being read, and every file comes in", async () => {
    const h = mirrorHarness();
    const ids = await changedOnBothSides(h, 300);
    const mine = h.store.createNote({ title: "Appli", content: "tapée ici pendant ce temps\n" });
    // each read takes 20 ms: reading all 300 takes 6 s
    let t = 0;
    let writtenAt: number | null = null;
    h.fs.beforeCall = (op, path) => {
      if (op === "readTextFile") t += 20;
      if (op.startsWith("writeTextFile") && path === `${R}/Appli.md`) writtenAt ??= t;
    };
    const first = await h.pass({ slices: { now: () => t } });
    expect(h.fs.read(`${R}/Appli.md`)).toBe("tapée ici pendant ce temps\n");
    expect(writtenAt).not.toBeNull();
    expect(writtenAt!).toBeLessThan(readHoldMs + 1000);
    expect(first.readsDeferred).toBeGreaterThan(0);
    for (let i = 0; i < 10 && ids.some((id, n) => h.store.getNoteContent(id) !== `dehors ${n}\n`); i++) {
      await h.pass({ slices: { now: () => t } });
    }
    expect(ids.map((id) => h.store.getNoteContent(id))).toEqual(ids.map((_, i) => `dehors ${i}\n`));
    expect(h.store.getNoteContent(mine)).toBe("tapée ici pendant ce temps\n");
    const quiet = await h.pass({ slices: { now: () => t } });
    expect([quiet.readsDeferred, quiet.notesReplaced, quiet.filesWritten]).toEqual([0, 0, 0]);
  });
});
