import { afterEach, describe, expect, it } from "vitest";
import { contentsMap, foldersMap, notesMap } from "../store";
import { buildLiveIndex } from "./liveIndex";
import { pathKey } from "./naming";
import { createMirrorMemo, followWorkspace } from "./passMemo";
import { freshWorkspace } from "./testing/workspace";

const key = (p: string) => pathKey(p, false);
let stop: (() => void) | undefined;
afterEach(() => stop?.());

/** A workspace of a few notes, one in a folder, and a memo following it. */
function setUp() {
  const ws = freshWorkspace();
  const memo = createMirrorMemo();
  stop = followWorkspace(memo, { contentsMap, notesMap, foldersMap });
  const folder = ws.createFolder("Projets", null);
  const ids = ["Un", "Deux", "Trois", "Quatre"].map((title) => ws.createNote({ title, content: title, folderId: title === "Quatre" ? folder : null }));
  return { ws, memo, folder, ids };
}

describe("the live index built across the page's turns", () => {
  it("built in one go, it is kept for the next pass and reused", async () => {
    const { ws, memo } = setUp();
    const first = await buildLiveIndex(ws, key, false, memo);
    expect([...first.index.keys()].sort()).toEqual(["TolvarNotes/Deux.md", "TolvarNotes/Projets/Quatre.md", "TolvarNotes/Trois.md", "TolvarNotes/Un.md"]);
    expect(memo.index?.live).toBe(first.index);
    expect((await buildLiveIndex(ws, key, false, memo)).index).toBe(first.index);
  });

  const changes: [string, (s: ReturnType<typeof setUp>) => void, string[]][] = [
    ["a note retitled", ({ ws, ids }) => ws.updateNote(ids[0], { title: "Premier" }), ["TolvarNotes/Deux.md", "TolvarNotes/Premier.md", "TolvarNotes/Projets/Quatre.md", "TolvarNotes/Trois.md"]],
    ["a note archived", ({ ws, ids }) => ws.updateNote(ids[2], { archived: true }), ["TolvarNotes/Deux.md", "TolvarNotes/Projets/Quatre.md", "TolvarNotes/Un.md"]],
    ["its folder renamed", ({ folder }) => foldersMap.get(folder)!.set("name", "Clients"), ["TolvarNotes/Clients/Quatre.md", "TolvarNotes/Deux.md", "TolvarNotes/Trois.md", "TolvarNotes/Un.md"]],
  ];
  it.each(changes)("%s while it is built: that index is not kept, the next one sees the change", async (_, change, after) => {
    const s = setUp();
    let pauses = 0;
    // Every note takes a slice's time: the page gets a turn before each, the change comes at the first.
    await buildLiveIndex(s.ws, key, false, s.memo, { budgetMs: 0, now: () => pauses * 100, pause: async () => void (++pauses === 1 && change(s)) });
    expect(pauses).toBeGreaterThan(0);
    expect(s.memo.index).toBeNull();
    expect([...(await buildLiveIndex(s.ws, key, false, s.memo)).index.keys()].sort()).toEqual(after);
    expect(s.memo.index).not.toBeNull();
  });

  it.each([100, 3000])("of %i notes, each slice reads the records it indexes, not every note's at once", async (n) => {
    const { ws, memo } = setUp();
    ws.transact!(() => {
      for (let i = 0; i < n; i++) ws.createNote({ title: `Note ${i}`, content: "" });
    });
    let read = 0;
    const counted = {
      ...ws,
      listNotes: () => {
        const all = ws.listNotes();
        read += all.length;
        return all;
      },
      getNote: (id: string) => (read++, ws.getNote(id)),
    };
    // A slice's time is up after 20 notes: the clock moves one step per look at it.
    let clock = 0;
    const readBetweenPauses: number[] = [];
    let readAtPause = 0;
    const built = await buildLiveIndex(counted, key, false, memo, {
      budgetMs: 20,
      now: () => clock++,
      pause: async () => {
        readBetweenPauses.push(read - readAtPause);
        readAtPause = read;
      },
    });
    expect(built.index.size).toBe(n + 4);
    expect(read).toBe(n + 4);
    expect(readBetweenPauses.length).toBeGreaterThan(n / 25);
    expect(Math.max(...readBetweenPauses)).toBeLessThanOrEqual(20);
  });
});
