// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { Profiler } from "react";
import { act, cleanup, render } from "@testing-library/react";
import { createNote, getNoteText, touchNote, updateNote } from "../../store";
import { GraphView } from "./GraphView";
import { graphSignature } from "./graphMath";
import { freshWorkspace } from "../../testing/replicas";

// The signature is the costly part of an update over a large workspace: count how often it is made.
vi.mock("./graphMath", async (original) => {
  const actual = await original<typeof import("./graphMath")>();
  return { ...actual, graphSignature: vi.fn(actual.graphSignature) };
});

beforeEach(() => {
  freshWorkspace();
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const stats = () => document.querySelector(".graph-stats")!.textContent;

describe("graph view updates", () => {
  test("records at once, texts 500 ms after their last change, and unchanged data renders nothing", () => {
    const a = createNote({ title: "A", content: "" });
    createNote({ title: "B", content: "" });
    let renders = 0;
    render(
      <Profiler id="graph" onRender={() => renders++}>
        <GraphView onOpenNote={() => {}} />
      </Profiler>,
    );
    expect(stats()).toBe("2 notes · 0 liens");

    act(() => void createNote({ title: "C" }));
    expect(stats()).toBe("3 notes · 0 liens");

    act(() => getNoteText(a)!.insert(0, "vers [[B]]"));
    act(() => void vi.advanceTimersByTime(499));
    expect(stats()).toBe("3 notes · 0 liens");
    act(() => void vi.advanceTimersByTime(1));
    expect(stats()).toBe("3 notes · 1 liens");

    const before = renders;
    act(() => {
      touchNote(a); // a record change that alters nothing drawn
      getNoteText(a)!.insert(0, "du texte ");
      vi.advanceTimersByTime(600);
    });
    expect(renders).toBe(before);
  });

  test("record changes that touch no link, title or archiving do not rebuild the shown data", () => {
    const a = createNote({ title: "A", content: "vers [[B]]" });
    const b = createNote({ title: "B", content: "" });
    render(<GraphView onOpenNote={() => {}} />);
    expect(stats()).toBe("2 notes · 1 liens");
    const made = vi.mocked(graphSignature).mock.calls.length;
    act(() => {
      updateNote(a, { pinned: true });
      updateNote(b, { favorite: true });
      touchNote(b);
    });
    expect(vi.mocked(graphSignature).mock.calls.length).toBe(made);
    act(() => updateNote(b, { title: "B2" })); // the label changes: a rebuild
    expect(vi.mocked(graphSignature).mock.calls.length).toBe(made + 1);
    expect(stats()).toBe("2 notes · 0 liens");
  });
});
