// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeAll, beforeEach, expect, test, vi } from "vitest";
import { Profiler, useLayoutEffect } from "react";
import { act, cleanup, render } from "@testing-library/react";
import {
  contentsMap, createNote, foldersMap, getNoteText, notesMap, updateNote, workspaceDoc, workspaceNotesKnown,
  workspacePersistence,
} from "../../store";
import { Sidebar } from "./Sidebar";

beforeAll(async () => {
  await workspacePersistence.whenSynced;
  await workspaceNotesKnown();
});

beforeEach(() => {
  workspaceDoc.transact(() => {
    notesMap.clear();
    foldersMap.clear();
    contentsMap.clear();
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const noop = () => {};
const texts = (root: HTMLElement, selector: string) => [...root.querySelectorAll(selector)].map((r) => r.textContent?.trim() ?? "");
const noteRows = (root: HTMLElement) => texts(root, ".tree-item.note");
const resultRows = (root: HTMLElement) => texts(root, ".search-result .result-title");
const tagRows = (root: HTMLElement) => texts(root, ".tree-item.tag .tree-name");

/** Changes the workspace once its siblings are committed: before any of their passive effects subscribe. */
function ChangeAtCommit({ change }: { change: () => void }) {
  useLayoutEffect(change, [change]);
  return null;
}

let commits = 0;
const sidebar = (query: string, change?: () => void) => (
  <>
    <Profiler id="sidebar" onRender={() => commits++}>
      <Sidebar activeNoteId={null} onOpenNote={noop} query={query} onQueryChange={noop} onOpenPalette={noop} />
    </Profiler>
    {change ? <ChangeAtCommit change={change} /> : null}
  </>
);

/** Each reader, a change made between the sidebar's render and its subscription, and what must show then. */
const readers: Array<{ reader: string; query: string; change: () => void; shown: (root: HTMLElement) => string[]; expected: string[] }> = [
  { reader: "the records", query: "", change: () => void createNote({ title: "Arrivée" }), shown: noteRows, expected: ["Arrivée.md"] },
  {
    reader: "the search rows",
    query: "zéphyr",
    change: () => void createNote({ title: "Vent", content: "un zéphyr léger" }),
    shown: resultRows,
    expected: ["Vent.md"],
  },
  {
    reader: "the tag tree",
    query: "",
    change: () => void createNote({ title: "Départ", content: "vers #voyage" }),
    shown: tagRows,
    expected: ["voyage"],
  },
];

test.each(readers)("$reader: a change before the sidebar subscribed is drawn at once, not at the next change", ({ query, change, shown, expected }) => {
  const { container } = render(sidebar(query, change));
  expect(shown(container)).toEqual(expected);
});

test.each(readers)("$reader: a change while shown is drawn with it", ({ query, change, shown, expected }) => {
  const { container } = render(sidebar(query));
  expect(shown(container)).toEqual([]);
  act(change);
  expect(shown(container)).toEqual(expected);
});

test("the snapshots hold between changes: renders asked for nothing commit nothing, and none is told to be cached", async () => {
  const errors = vi.spyOn(console, "error");
  createNote({ title: "Plan", content: "#projet un zéphyr" });
  for (const query of ["", "zéphyr"]) {
    const { container, rerender } = render(sidebar(query));
    await act(() => new Promise((r) => setTimeout(r, 400))); // past the text's pause: every reader settled
    commits = 0;
    rerender(sidebar(query));
    rerender(sidebar(query));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(commits).toBe(2); // the two renders asked for, no more
    expect(noteRows(container).length + resultRows(container).length).toBe(1);
    cleanup();
  }
  expect(errors.mock.calls.filter((args) => String(args[0]).includes("getSnapshot"))).toEqual([]);
});

test("changes one after another are each drawn, the edited note patched in with the others kept", () => {
  const plan = createNote({ title: "Plan" });
  const { container } = render(sidebar(""));
  const steps: Array<[() => void, string[]]> = [
    [() => void createNote({ title: "Budget" }), ["Budget.md", "Plan.md"]],
    [() => updateNote(plan, { title: "Agenda" }), ["Agenda.md", "Budget.md"]],
    [() => updateNote(plan, { title: "Zèbre" }), ["Budget.md", "Zèbre.md"]],
  ];
  for (const [change, rows] of steps) {
    act(change);
    expect(noteRows(container)).toEqual(rows);
  }
});

test("a word typed into a note's text alone, its record untouched, is found once the typing pauses", async () => {
  const id = createNote({ title: "Vent", content: "calme plat" });
  const { container } = render(sidebar("zéphyr"));
  expect(resultRows(container)).toEqual([]);
  act(() => getNoteText(id)!.insert(0, "un zéphyr "));
  await vi.waitFor(() => expect(resultRows(container)).toEqual(["Vent.md"]));
});
