// @vitest-environment jsdom
import "./testSupport";
import type { EditorView } from "@codemirror/view";
import { act, render } from "@testing-library/react";
import { useLayoutEffect } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";

import * as Y from "yjs";
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate } from "y-protocols/awareness";
import { createNote, getNote, getNoteText, workspaceDoc } from "../store";
import { setSyncAwareness } from "../sync/awareness";
import { livePreviewField } from "./livePreview";
import { NoteEditor } from "./NoteEditor";
import { press } from "./testSupport";

afterEach(() => vi.useRealTimers());

function docListeners(): number {
  const observers = (workspaceDoc as unknown as { _observers: Map<string, Set<unknown>> })._observers;
  let n = 0;
  for (const set of observers.values()) n += set.size;
  return n;
}

function textListeners(id: string): number {
  const t = getNoteText(id) as unknown as { _eH: { l: unknown[] } };
  return t._eH.l.length;
}

describe("NoteEditor", () => {
  test("a note without text leaves the host empty and never reports a view", () => {
    const onViewReady = vi.fn();
    const { container } = render(<NoteEditor noteId="absente" onViewReady={onViewReady} />);
    expect(container.querySelector(".editor-host")!.childElementCount).toBe(0);
    expect(onViewReady).not.toHaveBeenCalled();
  });

  test("hands out the focused view, rebuilds on a new note, and reports null on teardown", () => {
    const a = createNote({ title: "A", content: "texte A" });
    const b = createNote({ title: "B", content: "texte B" });
    const views: (EditorView | null)[] = [];
    const { rerender, unmount } = render(<NoteEditor noteId={a} onViewReady={(v) => views.push(v)} />);
    expect(views).toHaveLength(1);
    expect(views[0]!.state.doc.toString()).toBe("texte A");
    expect(views[0]!.hasFocus).toBe(true);
    rerender(<NoteEditor noteId={b} onViewReady={(v) => views.push(v)} />);
    expect(views.map((v) => v?.state.doc.toString() ?? null)).toEqual(["texte A", null, "texte B"]);
    unmount();
    expect(views.at(-1)).toBeNull();
  });

  test("a new note's editor is in place before the screen is painted: no key can reach the old note", () => {
    const a = createNote({ title: "A", content: "texte A" });
    const b = createNote({ title: "B", content: "texte B" });
    // What the page shows at the last moment before a paint, after the note changed.
    const painted: string[] = [];
    function BeforePaint({ id }: { id: string }) {
      useLayoutEffect(() => {
        painted.push(`${id}: ${document.querySelector(".cm-content")?.textContent ?? ""}`);
      }, [id]);
      return null;
    }
    const page = (id: string) => (
      <>
        <NoteEditor noteId={id} />
        <BeforePaint id={id} />
      </>
    );
    const { rerender, unmount } = render(page(a));
    rerender(page(b));
    unmount();
    expect(painted).toEqual([`${a}: texte A`, `${b}: texte B`]);
  });

  test("30 switches between notes leave the document's listeners at their baseline", () => {
    const ids = [createNote({ content: "un" }), createNote({ content: "deux" })];
    const baseline = [docListeners(), textListeners(ids[0]), textListeners(ids[1])];
    const { rerender, unmount } = render(<NoteEditor noteId={ids[0]} />);
    for (let i = 1; i <= 30; i++) rerender(<NoteEditor noteId={ids[i % 2]} />);
    unmount();
    expect([docListeners(), textListeners(ids[0]), textListeners(ids[1])]).toEqual(baseline);
  });

  test("an open note follows the sync presence as the connection starts and stops", () => {
    const id = createNote({ title: "Partagée", content: "texte commun" });
    const { container } = render(<NoteEditor noteId={id} />);
    const carets = () => [...container.querySelectorAll(".cm-ySelectionInfo")].map((c) => c.textContent);
    const mine = new Awareness(workspaceDoc);
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(workspaceDoc));
    const theirs = new Awareness(other);
    const at = Y.createRelativePositionFromTypeIndex(other.getMap<Y.Text>("contents").get(id)!, 5);
    theirs.setLocalState({ user: { name: "Léa", color: "#d23" }, cursor: { anchor: at, head: at } });
    applyAwarenessUpdate(mine, encodeAwarenessUpdate(theirs, [other.clientID]), "remote");

    act(() => setSyncAwareness(mine));
    expect(carets()).toEqual(["Léa"]);
    act(() => setSyncAwareness(null));
    expect(carets()).toEqual([]);
    mine.destroy();
    theirs.destroy();
  });

  test("switching live and source keeps the document, the cursor and the undo history", () => {
    const id = createNote({ content: "| a |\n| - |\n| 1 |\n\nfin" });
    let view: EditorView | null = null;
    const { rerender } = render(<NoteEditor noteId={id} live onViewReady={(v) => (view = v)} />);
    const v = view as unknown as EditorView;
    v.dispatch({ changes: { from: v.state.doc.length, insert: "!" }, selection: { anchor: v.state.doc.length + 1 }, userEvent: "input.type" });
    expect(v.state.field(livePreviewField, false)).toBeDefined();
    rerender(<NoteEditor noteId={id} live={false} onViewReady={(x) => (view = x)} />);
    expect(view).toBe(v);
    expect(v.state.field(livePreviewField, false)).toBeUndefined();
    rerender(<NoteEditor noteId={id} live onViewReady={(x) => (view = x)} />);
    expect(v.state.field(livePreviewField, false)).toBeDefined();
    expect(v.state.selection.main.head).toBe(v.state.doc.length);
    press(v, "Ctrl-z");
    expect(getNoteText(id)!.toString()).toBe("| a |\n| - |\n| 1 |\n\nfin");
  });

  test("typing touches updatedAt once, 1200 ms after the last change", () => {
    vi.useFakeTimers({ now: new Date("2026-03-01T10:00:00Z") });
    const id = createNote({ content: "" });
    const created = getNote(id)!.updatedAt;
    let view: EditorView | null = null;
    render(<NoteEditor noteId={id} onViewReady={(v) => (view = v)} />);
    for (const key of ["a", "b", "c"]) {
      act(() => {
        view!.dispatch({ changes: { from: view!.state.doc.length, insert: key }, userEvent: "input.type" });
        vi.advanceTimersByTime(500);
      });
    }
    expect(getNote(id)!.updatedAt).toBe(created);
    act(() => void vi.advanceTimersByTime(700));
    expect(getNote(id)!.updatedAt).toBe(created + 2200);
    expect(getNoteText(id)!.toString()).toBe("abc");
  });
});
