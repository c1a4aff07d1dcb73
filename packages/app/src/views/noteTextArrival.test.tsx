// @vitest-environment jsdom
import "../editor/testSupport";
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { EditorView } from "@codemirror/view";
import * as Y from "yjs";
import { contentsMap, getNoteContent, workspaceDoc } from "../store";
import { NoteEditor } from "../editor/NoteEditor";
import { useNoteText } from "./useNoteText";

vi.setConfig({ testTimeout: 30_000 });
afterEach(cleanup);

function Shown({ noteId }: { noteId: string }) {
  return <output>{useNoteText(noteId)}</output>;
}

/** A note written on another device, whose record reaches this page before its text. */
function recordThenText(id: string) {
  const other = new Y.Doc();
  const updates: Uint8Array[] = [];
  other.on("update", (u: Uint8Array) => updates.push(u));
  other.getMap("notes").set(id, new Y.Map<unknown>([["id", id], ["title", "Arrivée"], ["updatedAt", 1]]));
  other.getMap<Y.Text>("contents").set(id, new Y.Text("Texte venu d'ailleurs"));
  const deliver = (i: number) => act(() => Y.applyUpdate(workspaceDoc, updates[i], "remote"));
  return { other, deliver };
}

test("the note view and its editor bind to a text that arrives after the note's record", () => {
  const id = "arrivee-1";
  const { deliver } = recordThenText(id);
  deliver(0);
  const view = render(
    <>
      <Shown noteId={id} />
      <NoteEditor noteId={id} />
    </>,
  );
  expect(view.container.querySelector("output")!.textContent).toBe("");
  expect(view.container.querySelector(".cm-content")).toBeNull();
  deliver(1);
  expect(view.container.querySelector("output")!.textContent).toBe("Texte venu d'ailleurs");
  expect(view.container.querySelector(".cm-content")!.textContent).toBe("Texte venu d'ailleurs");
  // Typing in the editor now reaches the shared text.
  const editorView = EditorView.findFromDOM(view.container.querySelector(".cm-editor") as HTMLElement)!;
  act(() => editorView.dispatch({ changes: { from: 0, insert: "» " } }));
  expect(getNoteContent(id)).toBe("» Texte venu d'ailleurs");
});

test("a text replaced whole is followed too", () => {
  const id = "arrivee-2";
  act(() => contentsMap.set(id, new Y.Text("ancien")));
  const view = render(<Shown noteId={id} />);
  expect(view.container.textContent).toBe("ancien");
  act(() => contentsMap.set(id, new Y.Text("nouveau")));
  expect(view.container.textContent).toBe("nouveau");
  act(() => contentsMap.get(id)!.insert(0, "tout "));
  expect(view.container.textContent).toBe("tout nouveau");
});
