import { describe, expect, it } from "vitest";
import { contentHash } from "./naming";
import type { LiveIndex } from "./passMemo";
import { decideRead, planDiskToWorkspace, planOrphanDirs, planStale, planWrites } from "./plan";
import type { MirrorFileRecord } from "./records";
import type { MirrorNote } from "./storeApi";
import type { ScannedFile } from "./walk";

const R = "TolvarNotes";
const note = (id: string): MirrorNote => ({ id, title: id, folderId: null, archived: false, createdAt: 1 });
const file = (name: string, m: number, s: number): [string, ScannedFile] => [`${R}/${name}`, { path: `${R}/${name}`, m, s }];
const rec = (h: string, m: number, s: number): MirrorFileRecord => ({ h, m, s });
const liveOf = (...names: string[]): LiveIndex => new Map(names.map((n) => [`${R}/${n}.md`, { note: note(n), path: `${R}/${n}.md` }]));
const nothingCovered = () => false;

// The decision table of a pass, each row one file's situation as the walk, the records and the notes give it.
describe("the plan of a pass, without any disk", () => {
  it.each([
    // name, on disk (m, s) or none, record or none, live note, expected plan entry
    ["unchanged since its record", [10, 5], rec("h", 10, 5), true, "unchanged"],
    ["changed since its record", [11, 5], rec("h", 10, 5), true, "read"],
    ["a record without size (older records) is read again", [10, 5], rec("h", 0, -1), true, "read"],
    ["a file without record, with its note", [10, 5], undefined, true, "read"],
    ["a file without record nor note: a new note", [10, 5], undefined, false, "read"],
    ["a recorded file whose note left: the stale step's", [11, 5], rec("h", 10, 5), false, "none"],
    ["a recorded file gone: its note is archived", null, rec("h", 10, 5), true, "archive"],
    ["a note with neither file nor record", null, undefined, true, "none"],
  ] as const)("disk to workspace: %s", (_, onDisk, record, hasNote, expected) => {
    const scan = new Map(onDisk ? [file("A.md", onDisk[0], onDisk[1])] : []);
    const records = new Map(record ? [[`${R}/A.md`, record]] : []);
    const plan = planDiskToWorkspace(scan, records, hasNote ? liveOf("A") : new Map(), nothingCovered);
    const got = plan.unchanged.length ? "unchanged" : plan.reads.length ? "read" : plan.archives.length ? "archive" : "none";
    expect(got).toBe(expected);
    if (got === "read") expect(plan.reads[0].note?.id ?? null).toBe(hasNote ? "A" : null);
  });

  it.each([
    ["file unchanged in text since its record", "f", "f", "n", "same"],
    ["file changed, note unchanged since the record: its text is kept too (a stale save)", "f2", "f", "f", "replace-keeping-app-text"],
    ["both changed: the note's text is kept first", "f2", "f", "n2", "replace-keeping-app-text"],
    ["both changed to the same text", "x", "f", "x", "same"],
    ["no record, texts differ: kept first", "f", null, "n", "replace-keeping-app-text"],
    ["no record, the note is empty: nothing to keep", "f", null, "  ", "replace"],
  ] as const)("after a read: %s", (_, fileText, recorded, noteText, expected) => {
    const record = recorded === null ? undefined : rec(contentHash(recorded), 1, 1);
    expect(decideRead(fileText, contentHash(fileText), record, noteText)).toBe(expected);
  });

  it("writes: a new file only where none is, an existing one only over the file the walk saw", () => {
    const live = liveOf("Neuve", "Connue", "Changée", "Pareille", "SansTaille");
    const scan = new Map([file("Connue.md", 10, 3), file("Changée.md", 12, 3), file("Pareille.md", 10, 3), file("SansTaille.md", 0, -1)]);
    const records = new Map([
      [`${R}/Connue.md`, rec("old", 10, 3)],
      [`${R}/Changée.md`, rec("old", 10, 3)],
      [`${R}/Pareille.md`, rec(contentHash("Pareille"), 10, 3)],
      [`${R}/SansTaille.md`, rec("old", 0, -1)],
    ]);
    const known = new Set([`${R}/Connue.md`, `${R}/Pareille.md`, `${R}/SansTaille.md`]);
    const writes = planWrites(live, scan, records, known, nothingCovered, (id) => contentHash(id));
    expect(writes.map((w) => [w.noteId, w.expect])).toEqual([
      ["Neuve", { absent: true }],
      ["Connue", { size: 3, mtime: 10, hash: "old" }],
    ]);
  });

  it("stale files are removed only as the walk saw them, read first when they don't match their record", () => {
    const records = new Map([
      [`${R}/Partie.md`, rec("h", 10, 3)],
      [`${R}/Touchée.md`, rec("h", 10, 3)],
      [`${R}/Disparue.md`, rec("h", 10, 3)],
      [`${R}/Vivante.md`, rec("h", 10, 3)],
    ]);
    const scan = new Map([file("Partie.md", 10, 3), file("Touchée.md", 20, 4), file("Vivante.md", 10, 3)]);
    const plan = planStale(records, new Set([`${R}/Vivante.md`]), scan, new Set([`${R}/Partie.md`]), nothingCovered);
    expect(plan.drop).toEqual([`${R}/Disparue.md`]);
    expect(plan.remove.map((r) => [r.file.path, r.file.m, r.file.s, r.verify])).toEqual([
      [`${R}/Partie.md`, 10, 3, false],
      [`${R}/Touchée.md`, 20, 4, true],
    ]);
  });

  it("directories without a folder: recorded ones go, others get a chain that covers their parents", () => {
    const found = new Map([
      [`${R}/a`, `${R}/a`],
      [`${R}/a/b`, `${R}/a/b`],
      [`${R}/old`, `${R}/old`],
      [`${R}/kept`, `${R}/kept`],
    ]);
    const plan = planOrphanDirs(found, new Set([`${R}/kept`]), new Set([`${R}/old`, `${R}/a`]), R, (p) => p, nothingCovered);
    expect(plan.adopt).toEqual([[`${R}/a/b`, `${R}/a/b`]]); // its chain gives "a" a folder: not removed
    expect(plan.remove).toEqual([[`${R}/old`, `${R}/old`]]);
  });
});
