// Two replicas whose clocks disagree: whatever a device's clock says, a change never stamps a note
// below the stamp it already carries, nor below its creation.
import { afterEach, describe, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { nextStamp } from "./stamps";

type Store = typeof import("./index");

const day = 24 * 3600 * 1000;

async function freshStore(): Promise<Store> {
  vi.resetModules();
  return import("./index");
}

/** Runs `change` on a device whose clock is `offset` ms off the real one. */
function withClockOff<T>(offset: number, change: () => T): T {
  const realNow = Date.now.bind(Date);
  const spy = vi.spyOn(Date, "now").mockImplementation(() => realNow() + offset);
  try {
    return change();
  } finally {
    spy.mockRestore();
  }
}

/** Two replicas, each update of one applied to the other at once. */
async function linkedReplicas(): Promise<[Store, Store]> {
  const a = await freshStore();
  const b = await freshStore();
  a.workspaceDoc.on("update", (u: Uint8Array, origin: unknown) => origin !== b && Y.applyUpdate(b.workspaceDoc, u, a));
  b.workspaceDoc.on("update", (u: Uint8Array, origin: unknown) => origin !== a && Y.applyUpdate(a.workspaceDoc, u, b));
  return [a, b];
}

afterEach(() => vi.restoreAllMocks());

describe("a device whose clock is a day behind", () => {
  test.each<[string, (s: Store, id: string) => void]>([
    ["types in the note", (s, id) => s.getNoteText(id)!.insert(0, "Bonjour ")],
    ["replaces its text", (s, id) => s.setNoteContent(id, "Tout autre chose")],
    ["renames it", (s, id) => s.updateNote(id, { title: "Renommée" })],
    ["renames it with a stamp of its own in the patch", (s, id) => s.updateNote(id, { title: "R", updatedAt: 5 })],
    ["pins it", (s, id) => s.updateNote(id, { pinned: true })],
    ["moves it", (s, id) => s.moveNotes([id], s.createFolder("Dossier"))],
  ])("%s: the stamp does not go back, on either replica", async (_what, change) => {
    const [a, b] = await linkedReplicas();
    const id = a.createNote({ title: "Faite à l'heure", content: "début" });
    a.getNoteText(id)!.insert(0, "x");
    a.touchNote(id);
    const before = a.getNote(id)!;
    withClockOff(-day, () => {
      change(b, id);
      b.touchNote(id);
    });
    for (const s of [a, b]) {
      const after = s.getNote(id)!;
      expect(after.updatedAt).toBeGreaterThanOrEqual(before.updatedAt);
      expect(after.updatedAt).toBeGreaterThanOrEqual(after.createdAt);
    }
    expect(a.getNote(id)).toEqual(b.getNote(id));
  });

  test("a note it makes itself keeps its own times, creation first", async () => {
    const [a, b] = await linkedReplicas();
    const id = withClockOff(-day, () => b.createNote({ title: "Faite en retard" }));
    const made = a.getNote(id)!;
    expect(made.updatedAt).toBeGreaterThanOrEqual(made.createdAt);
    expect(made.createdAt).toBeLessThan(Date.now() - day / 2);
  });
});

describe("a device whose clock is a day ahead", () => {
  test("its future stamp stays, and edits on a right clock do not push it further", async () => {
    const [a, b] = await linkedReplicas();
    const id = a.createNote({ title: "Commune" });
    withClockOff(day, () => b.updateNote(id, { title: "Vue de demain" }));
    const ahead = a.getNote(id)!.updatedAt;
    expect(ahead).toBeGreaterThan(Date.now() + day / 2);
    a.updateNote(id, { pinned: true });
    a.touchNote(id);
    expect(a.getNote(id)!.updatedAt).toBe(ahead);
    expect(b.getNote(id)!.updatedAt).toBe(ahead);
  });
});

test.each([
  ["a right clock", 1000, 900, 800, 1000],
  ["a clock behind the previous stamp", 1000, 2000, 800, 2000],
  ["a clock behind the creation", 1000, 700, 3000, 3000],
  ["a previous stamp that is not a number", 1000, "hier", undefined, 1000],
  ["no stamp at all", 1000, undefined, Number.NaN, 1000],
])("nextStamp with %s", (_name, now, previous, createdAt, expected) => {
  expect(nextStamp(previous, createdAt, now)).toBe(expected);
});
