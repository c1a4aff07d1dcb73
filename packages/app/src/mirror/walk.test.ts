import { describe, expect, it } from "vitest";
import { pathKey } from "./naming";
import { MemoryFs } from "./testing/memoryFs";
import type { MirrorDirEntry } from "./fsApi";
import { entriesPerTask, Listings, walkMirrorTree } from "./walk";

const R = "TolvarNotes";
const key = (p: string) => pathKey(p, false);

/** More top-level directories than the walk lists ahead, each with a note and a sub-directory holding one. */
function tree(listingStats = true) {
  const fs = new MemoryFs({ listingStats });
  fs.outside.mkdir(R);
  const expected: string[] = [];
  for (let i = 0; i < 40; i++) {
    fs.outside.write(`${R}/D${i}/n${i}.md`, `note ${i}`);
    fs.outside.write(`${R}/D${i}/Sous/s${i}.md`, "x".repeat(i));
    fs.outside.write(`${R}/D${i}/image.png`, "png");
    expected.push(`${R}/D${i}/n${i}.md`, `${R}/D${i}/Sous/s${i}.md`);
  }
  fs.outside.write(`${R}/racine.md`, "r");
  expected.push(`${R}/racine.md`);
  return { fs, expected };
}

describe("walk of the mirror folder", () => {
  it.each([
    ["listings carrying size and time", true, 0],
    ["listings without them", false, 79],
  ])("with %s: depth first in listing order, one listing per directory, each file as stat sees it", async (_, listingStats, stats) => {
    const { fs, expected } = tree(listingStats);
    fs.fail("readDir", `${R}/D7`, "permission denied");
    fs.resetCalls();
    const walk = await walkMirrorTree(fs, R, key, true);
    const unlisted = [`${R}/D7/n7.md`, `${R}/D7/Sous/s7.md`];
    expect([...walk.files.values()].map((f) => f.path)).toEqual(expected.filter((p) => !unlisted.includes(p)));
    expect(walk.opaque).toEqual([`${R}/D7`]);
    expect(walk.dirs.get(key(`${R}/D7`))).toBe(`${R}/D7`);
    expect(fs.calls).toMatchObject({ readDir: 1 + 40 + 39, stat: stats });
    fs.clearFailures();
    for (const file of walk.files.values()) {
      const st = await fs.stat(file.path);
      expect({ m: file.m, s: file.s }).toEqual({ m: st.mtime, s: st.size });
    }
  });

  it("a second walk over the same listings asks the disk nothing, until they are forgotten", async () => {
    const { fs } = tree();
    const listings = new Listings(fs);
    const first = await walkMirrorTree(fs, R, key, true, listings);
    fs.resetCalls();
    const again = await walkMirrorTree(fs, R, key, false, listings);
    expect(fs.totalCalls()).toBe(0);
    expect([...again.dirs]).toEqual([...first.dirs]);
    expect(again.files.size).toBe(0);

    fs.outside.mkdir(`${R}/Nouveau`);
    listings.forget();
    const fresh = await walkMirrorTree(fs, R, key, false, listings);
    expect(fs.calls.readDir).toBe(1 + 80 + 1);
    expect(fresh.dirs.has(key(`${R}/Nouveau`))).toBe(true);
  });

  it.each([
    ["as the pass writes it", `${R}/D3/n3.md`],
    ["in another case", `${"TolvarNotes".toUpperCase()}/d3/N3.md`],
  ])("a change at one path makes only the listings around it stale (%s)", async (_, changed) => {
    const { fs } = tree();
    const listings = new Listings(fs);
    await walkMirrorTree(fs, R, key, true, listings);
    fs.outside.mkdir(`${R}/D3/Nouveau`);
    fs.outside.mkdir(`${R}/D5/Autre`);
    listings.forget(changed);
    fs.resetCalls();
    const again = await walkMirrorTree(fs, R, key, false, listings);
    expect(fs.calls.readDir).toBe(3); // the root and D3 again, then D3/Nouveau for the first time
    expect(again.dirs.has(key(`${R}/D3/Nouveau`))).toBe(true);
    expect(again.dirs.has(key(`${R}/D5/Autre`))).toBe(false); // nothing told the pass D5 changed
  });

  it.each([
    ["files it leaves alone", "txt", 0],
    ["notes", "md", 1],
  ])("a folder of many %s is looked at a bounded number of entries per task", async (_, ext, notesPerFile) => {
    const fs = new MemoryFs({ listingStats: true });
    const count = 5 * entriesPerTask + 7;
    for (let i = 0; i < count; i++) fs.outside.write(`${R}/Lot/f${i}.${ext}`, "x");
    fs.outside.write(`${R}/Lot/Sous/fin.md`, "x");
    // Every entry a loop reads is counted; a pause starts a new task.
    const touched = new Set<MirrorDirEntry>();
    let most = 0;
    const readDir = fs.readDir.bind(fs);
    fs.readDir = async (path) =>
      (await readDir(path)).map((entry) => new Proxy(entry, { get: (e, p) => (touched.add(e), Reflect.get(e, p)) }));
    const pause = async () => {
      most = Math.max(most, touched.size);
      touched.clear();
    };
    const walk = await walkMirrorTree(fs, R, key, true, new Listings(fs), pause);
    most = Math.max(most, touched.size);
    // Two loops over the listing: the end of the first and the start of the second may share a task.
    expect(most).toBeLessThanOrEqual(2 * entriesPerTask);
    expect(most).toBeGreaterThan(0);
    expect(walk.files.size).toBe(count * notesPerFile + 1);
    expect(walk.files.has(key(`${R}/Lot/Sous/fin.md`))).toBe(true);
  });

  it("a root that can't be listed throws the host's error", async () => {
    const { fs } = tree();
    fs.fail("readDir", R, "I/O error", 1);
    await expect(walkMirrorTree(fs, R, key, true)).rejects.toBe("I/O error");
  });
});
