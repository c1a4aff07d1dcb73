import { describe, expect, test } from "vitest";
import { judgeStore, previewNamesNotes, recordsNameNotes, surelyFirstStart, type StoreEvidence } from "./storeDamage";

const none: StoreEvidence = { listed: false, previewNotes: false, mirrorNotes: false, hostSetAside: false };

describe("judging the stored workspace", () => {
  test.each([
    { name: "a first start", evidence: none, load: { failed: false, recordsRead: 0 }, verdict: "first-run" },
    { name: "a stored workspace", evidence: { ...none, listed: true }, load: { failed: false, recordsRead: 4 }, verdict: "workspace" },
    // Listed, yet it loads empty: the engine made it anew, or a kill left it one page long.
    { name: "listed, loads empty", evidence: { ...none, listed: true }, load: { failed: false, recordsRead: 0 }, verdict: "damaged" },
    // A file the engine refuses is not even listed: the preview or the mirror's records tell.
    { name: "refused, the preview knew notes", evidence: { ...none, previewNotes: true }, load: { failed: true, recordsRead: null }, verdict: "damaged" },
    { name: "refused, the mirror knew notes", evidence: { ...none, mirrorNotes: true }, load: { failed: true, recordsRead: null }, verdict: "damaged" },
    { name: "set aside by the host at start", evidence: { ...none, hostSetAside: true }, load: { failed: false, recordsRead: 0 }, verdict: "damaged" },
    // No storage at all on a new profile: a first run, kept in memory.
    { name: "refused, nothing known", evidence: { ...none, listed: null }, load: { failed: true, recordsRead: null }, verdict: "first-run" },
    { name: "cannot tell, loads empty", evidence: { ...none, listed: null }, load: { failed: false, recordsRead: 0 }, verdict: "first-run" },
  ] as const)("$name: $verdict", ({ evidence, load, verdict }) => {
    expect(judgeStore(evidence, load)).toBe(verdict);
  });

  test.each([
    { evidence: none, early: true },
    { evidence: { ...none, listed: null }, early: false },
    { evidence: { ...none, previewNotes: true }, early: false },
    { evidence: { ...none, mirrorNotes: true }, early: false },
    { evidence: { ...none, hostSetAside: true }, early: false },
  ])("seeding before the database opens: $early for $evidence", ({ evidence, early }) => {
    expect(surelyFirstStart(evidence)).toBe(early);
  });

  test.each([
    { text: null, notes: false },
    { text: "pas du json", notes: false },
    { text: '{"v":1,"notes":[],"folders":[]}', notes: false },
    { text: '{"v":1,"notes":[["id","Titre",null,0]],"folders":[]}', notes: true },
    { text: '{"v":1,"notes":[],"folders":[["f","Projets",null]],"left":{"folders":{"f":40000},"live":40000,"archived":0}}', notes: true },
    { text: '{"v":1,"notes":[],"folders":[],"left":{"folders":{},"live":0,"archived":12}}', notes: true },
    { text: '{"v":1,"notes":[],"folders":[],"left":{"folders":{},"live":0,"archived":0}}', notes: false },
  ])("the preview $text names notes: $notes", ({ text, notes }) => {
    expect(previewNamesNotes(text)).toBe(notes);
  });

  test.each([
    { text: null, notes: false },
    { text: "{}", notes: false },
    { text: '{"Plan.md":{"h":"x","m":0,"s":1}}', notes: true },
    { text: "[", notes: false },
  ])("the mirror's records $text name notes: $notes", ({ text, notes }) => {
    expect(recordsNameNotes(text)).toBe(notes);
  });
});
