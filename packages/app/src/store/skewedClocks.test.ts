// Two replicas whose clocks disagree: whatever a device's clock says, a change never stamps a note
// below the stamp it already carries, nor below its creation.
import { afterEach, describe, expect, test, vi } from "vitest";
import * as s from "./index";
import { nextStamp } from "./stamps";
import { ReplicaNetwork, type Replica } from "../testing/replicas";

const day = 24 * 3600 * 1000;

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
function linkedReplicas(): [Replica, Replica] {
  const [a, b] = new ReplicaNetwork(2, 1, true).replicas;
  return [a, b];
}

afterEach(() => vi.restoreAllMocks());

describe("a device whose clock is a day behind", () => {
  test.each<[string, (id: string) => void]>([
    ["types in the note", (id) => s.getNoteText(id)!.insert(0, "Bonjour ")],
    ["replaces its text", (id) => s.setNoteContent(id, "Tout autre chose")],
    ["renames it", (id) => s.updateNote(id, { title: "Renommée" })],
    ["renames it with a stamp of its own in the patch", (id) => s.updateNote(id, { title: "R", updatedAt: 5 })],
    ["pins it", (id) => s.updateNote(id, { pinned: true })],
    ["moves it", (id) => s.moveNotes([id], s.createFolder("Dossier"))],
  ])("%s: the stamp does not go back, on either replica", (_what, change) => {
    const [a, b] = linkedReplicas();
    const id = a.run(() => {
      const id = s.createNote({ title: "Faite à l'heure", content: "début" });
      s.getNoteText(id)!.insert(0, "x");
      s.touchNote(id);
      return id;
    });
    const before = a.run(() => s.getNote(id)!);
    withClockOff(-day, () =>
      b.run(() => {
        change(id);
        s.touchNote(id);
      }),
    );
    for (const replica of [a, b]) {
      const after = replica.run(() => s.getNote(id)!);
      expect(after.updatedAt).toBeGreaterThanOrEqual(before.updatedAt);
      expect(after.updatedAt).toBeGreaterThanOrEqual(after.createdAt);
    }
    expect(a.run(() => s.getNote(id))).toEqual(b.run(() => s.getNote(id)));
  });

  test("a note it makes itself keeps its own times, creation first", () => {
    const [a, b] = linkedReplicas();
    const id = withClockOff(-day, () => b.run(() => s.createNote({ title: "Faite en retard" })));
    const made = a.run(() => s.getNote(id)!);
    expect(made.updatedAt).toBeGreaterThanOrEqual(made.createdAt);
    expect(made.createdAt).toBeLessThan(Date.now() - day / 2);
  });
});

describe("a device whose clock is a day ahead", () => {
  test("its future stamp stays, and edits on a right clock do not push it further", () => {
    const [a, b] = linkedReplicas();
    const id = a.run(() => s.createNote({ title: "Commune" }));
    withClockOff(day, () => b.run(() => s.updateNote(id, { title: "Vue de demain" })));
    const ahead = a.run(() => s.getNote(id)!.updatedAt);
    expect(ahead).toBeGreaterThan(Date.now() + day / 2);
    a.run(() => {
      s.updateNote(id, { pinned: true });
      s.touchNote(id);
    });
    expect(a.run(() => s.getNote(id)!.updatedAt)).toBe(ahead);
    expect(b.run(() => s.getNote(id)!.updatedAt)).toBe(ahead);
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
