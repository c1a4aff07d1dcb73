// @vitest-environment jsdom
import "./testSupport";
import type { EditorView } from "@codemirror/view";
import { act, render } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import * as Y from "yjs";
import { Awareness } from "y-protocols/awareness";
import { contentsMap, createNote, getNoteText, workspaceDoc } from "../store";
import { setSyncAwareness } from "../sync/awareness";
import { forgetLastNodes, stillAlive } from "../testing/collected";
import { NoteEditor } from "./NoteEditor";

afterEach(() => setSyncAwareness(null));

type Handlers = { _eH: { l: unknown[] }; _dEH: { l: unknown[] } };
type Observable = { _observers: Map<string, Set<unknown>> };
const observerCount = (o: unknown) => [...(o as Observable)._observers.values()].reduce((n, set) => n + set.size, 0);
const handlerCount = (t: unknown) => (t as Handlers)._eH.l.length + (t as Handlers)._dEH.l.length;

/**
 * Opens the first note, then `rounds` times types three letters and opens the other note, then closes the
 * editor; answers weak references to every view built. It runs outside the async test's own frame, which
 * would keep the last round's locals.
 */
function openTypeAndLeave(ids: string[], rounds: number): WeakRef<EditorView>[] {
  const built: WeakRef<EditorView>[] = [];
  let open: EditorView | null = null;
  const onViewReady = (view: EditorView | null) => {
    open = view;
    if (view) built.push(new WeakRef(view));
  };
  const { rerender, unmount } = render(<NoteEditor noteId={ids[0]} onViewReady={onViewReady} />);
  for (let i = 1; i <= rounds; i++) {
    act(() => {
      const view = open!;
      for (const letter of "abc") {
        const at = view.state.selection.main.head;
        view.dispatch({ changes: { from: at, insert: letter }, selection: { anchor: at + 1 }, userEvent: "input.type" });
      }
    });
    rerender(<NoteEditor noteId={ids[i % 2]} onViewReady={onViewReady} />);
  }
  unmount();
  return built;
}

test("notes opened, typed in and left one after another leave no view, binding or listener behind", async () => {
  // Connected: the editors draw and publish carets, which binds them to the presence as well.
  const awareness = new Awareness(new Y.Doc());
  setSyncAwareness(awareness);
  const ids = [createNote({ content: "un" }), createNote({ content: "deux" })];
  const listeners = () => [
    observerCount(workspaceDoc),
    observerCount(awareness),
    handlerCount(contentsMap),
    ...ids.map((id) => handlerCount(getNoteText(id))),
  ];
  const baseline = listeners();

  const built = openTypeAndLeave(ids, 20);
  forgetLastNodes();

  expect(built).toHaveLength(21);
  expect(getNoteText(ids[0])!.toString()).toContain("abc");
  expect(listeners()).toEqual(baseline);
  expect(await stillAlive(built)).toBe(0);
});
