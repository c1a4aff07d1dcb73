// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { createNote } from "../../store";
import { GraphView, graphReadBudgetMs } from "./GraphView";

// Counts the note texts the link index reads: its first build reads every note, which the view must not do
// inside its own mount at tens of thousands of notes.
const reads = vi.hoisted(() => ({ count: 0 }));
vi.mock("../../store", async (original) => {
  const actual = await original<typeof import("../../store")>();
  const getNoteContent = (id: string) => {
    reads.count++;
    return actual.getNoteContent(id);
  };
  // Read through, not copied: the workspace's bindings follow the workspace installed after this runs.
  return new Proxy(actual, { get: (target, key) => (key === "getNoteContent" ? getNoteContent : Reflect.get(target, key)) });
});

const notes = 400;
const stats = () => document.querySelector(".graph-stats")!.textContent;

beforeEach(() => {
  vi.useFakeTimers();
  // A clock that moves 1 ms each time it is read: the budget then bounds the count of notes read, whatever
  // the machine's speed.
  let clock = 0;
  vi.spyOn(performance, "now").mockImplementation(() => (clock += 1));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("graph view over a workspace whose links were never read", () => {
  test("mounts reading at most its budget of notes, says it is reading, then draws every note", () => {
    for (let i = 0; i < notes; i++) createNote({ title: `N${i}`, content: `vers [[N${(i + 1) % notes}]]` });
    reads.count = 0;
    render(<GraphView onOpenNote={() => {}} />);
    expect(reads.count).toBeLessThanOrEqual(graphReadBudgetMs + 1);
    expect(document.querySelector(".graph-reading")?.textContent).toBe("Lecture des liens des notes…");
    expect(document.querySelector(".graph-page")?.getAttribute("aria-busy")).toBe("true");
    expect(document.querySelector(".graph-empty:not(.graph-reading)")).toBeNull();

    for (let turn = 0; turn < 1000 && document.querySelector(".graph-reading"); turn++) act(() => void vi.advanceTimersByTime(10));
    expect(document.querySelector(".graph-reading")).toBeNull();
    expect(stats()).toBe(`${notes} notes · ${notes} liens`);
    expect(reads.count).toBe(notes);
  });
});
