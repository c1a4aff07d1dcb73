// @vitest-environment jsdom
// The last properties removed on two devices at once: the fences each removal keeps must not stay
// behind as an empty "---\n---" block once the two edits have met.
import "fake-indexeddb/auto";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import * as Y from "yjs";
import {
  addedLines,
  applyTextChanges,
  contentsMap,
  createNote,
  emptyBlockRemoval,
  getNoteContent,
  installWorkspace,
  propertyEditChanges,
  rewrapAdded,
  workspaceDoc,
  type PropertyEdit,
} from "../../store";
import { useNoteText } from "../useNoteText";
import { PropertiesPanel } from "./PropertiesPanel";
import { freshWorkspace, ReplicaNetwork } from "../../testing/replicas";

beforeEach(() => {
  freshWorkspace();
});
afterEach(cleanup);

function Panel({ noteId }: { noteId: string }) {
  const text = useNoteText(noteId);
  return <PropertiesPanel noteId={noteId} content={text} onNavigate={vi.fn()} readMode={false} />;
}

/** This page (with the panel) and another device, exchanging their updates only when told. */
function twoDevices(content: string) {
  const net = new ReplicaNetwork(2);
  const [here, there] = net.replicas;
  installWorkspace(here.workspace);
  const id = createNote({ title: "Commune", content });
  net.settle();
  const other = there.workspace.doc;
  const otherText = () => there.workspace.contents.get(id)!;
  const exchange = () => act(() => net.settle());
  /** The other device's properties panel: its edit, and afterwards what its panel does on the merged text. */
  const editThere = (edit: PropertyEdit) => {
    const t = otherText();
    other.transact(() => applyTextChanges(t, propertyEditChanges(t.toString(), edit)));
    return () => {
      if (edit.kind !== "add") return;
      other.transact(() => applyTextChanges(t, rewrapAdded(t.toString(), addedLines(edit))));
    };
  };
  return { id, otherText, exchange, editThere };
}

const removeHere = (key: string) => {
  const row = screen.getByDisplayValue(key).closest(".props-row") ?? screen.getByDisplayValue(key).parentElement!;
  fireEvent.click(row.querySelector(".props-remove")!);
};

test.each<[string, string, PropertyEdit | null, string]>([
  ["each device removes one of the last two", "---\na: 1\nb: 2\n---\nCorps", { kind: "remove", index: 1, key: "b" }, "Corps"],
  ["both remove the same last one", "---\na: 1\n---\nCorps", { kind: "remove", index: 0, key: "a" }, "Corps"],
  ["this one removes the last, the other adds one", "---\na: 1\n---\nCorps", { kind: "add", key: "c", value: "x" }, "---\nc: x\n---\nCorps"],
  ["only this one removes the last", "---\na: 1\n---\nCorps", null, "Corps"],
])("%s: %j on both", async (_case, content, elsewhere, expected) => {
  const { id, otherText, exchange, editThere } = twoDevices(content);
  render(<Panel noteId={id} />);
  removeHere("a");
  const panelThere = elsewhere ? editThere(elsewhere) : () => {};
  exchange();
  await act(async () => {});
  panelThere();
  exchange();
  await vi.waitFor(() => expect(getNoteContent(id)).toBe(expected), { timeout: 60_000 });
  exchange();
  expect(otherText().toString()).toBe(expected);
});

test("both devices taking the emptied block away at once leave the body as it was", () => {
  const { id, otherText, exchange } = twoDevices("---\n---\nCorps\n---\nfin");
  const here = contentsMap.get(id) as Y.Text;
  workspaceDoc.transact(() => applyTextChanges(here, emptyBlockRemoval(here.toString())));
  const there = otherText();
  there.doc!.transact(() => applyTextChanges(there, emptyBlockRemoval(there.toString())));
  exchange();
  expect([getNoteContent(id), otherText().toString()]).toEqual(["Corps\n---\nfin", "Corps\n---\nfin"]);
});

test("a property added here while the other device took the block away gets its fences back, here only", async () => {
  const { id, otherText, exchange, editThere } = twoDevices("---\na: 1\n---\nCorps");
  render(<Panel noteId={id} />);
  fireEvent.click(screen.getByRole("button", { name: "Ajouter une propriété" }));
  const name = screen.getByPlaceholderText("Nom de la propriété");
  fireEvent.change(name, { target: { value: "statut" } });
  fireEvent.keyDown(name, { key: "Enter" });
  // Meanwhile the other device removes the last property, and its panel the emptied fences.
  editThere({ kind: "remove", index: 0, key: "a" });
  const there = otherText();
  there.doc!.transact(() => applyTextChanges(there, emptyBlockRemoval(there.toString())));
  exchange();
  await vi.waitFor(() => expect(getNoteContent(id)).toBe('---\nstatut: ""\n---\nCorps'), { timeout: 60_000 });
  exchange();
  expect(otherText().toString()).toBe('---\nstatut: ""\n---\nCorps');
});

test("a block typed empty in the editor is left alone: it may be about to take its first line", async () => {
  const id = createNote({ title: "Ici", content: "---\n---\nCorps" });
  render(<Panel noteId={id} />);
  await act(async () => {});
  expect(getNoteContent(id)).toBe("---\n---\nCorps");
});
