import { afterEach, expect, test, vi } from "vitest";
import { bulkChangeOrigin } from "./bulkRedraw";
import { createFolder } from "./folders";
import { createNote, getNoteText, setNoteContent, updateNote } from "./notes";
import { notesMap, workspaceDoc } from "./workspaceDoc";
import { contentChangeCount, recordChangeCount, subscribeContentChanges, subscribeRecordChanges } from "./workspaceChanges";

const stops: Array<() => void> = [];
afterEach(() => {
  stops.splice(0).forEach((stop) => stop());
  vi.useRealTimers();
});

test("each transaction that changes records or texts counts once, in its own count", () => {
  const id = createNote({ title: "Plan" });
  const cases: Array<[string, () => void, records: number, contents: number]> = [
    ["a retitle", () => updateNote(id, { title: "Plan B" }), 1, 0],
    ["a new folder", () => void createFolder("Projets"), 1, 0],
    ["a keystroke in the text", () => getNoteText(id)!.insert(0, "u"), 0, 1],
    ["a text replaced, its time stamped with it", () => setNoteContent(id, "un texte"), 1, 1],
    ["three retitles in one transaction", () => workspaceDoc.transact(() => ["a", "b", "c"].forEach((t) => updateNote(id, { title: t }))), 1, 0],
    ["another part of the document", () => workspaceDoc.getMap("elsewhere").set("k", 1), 0, 0],
  ];
  for (const [, change, records, contents] of cases) {
    const before = [recordChangeCount(), contentChangeCount()];
    change();
    expect([recordChangeCount() - before[0], contentChangeCount() - before[1]]).toEqual([records, contents]);
  }
});

test("a reader is told after the records' own observers ran: asked then, it finds what they gathered", () => {
  recordChangeCount(); // counting starts before the observer below, as a view's first render does
  const gathered: string[] = [];
  const observer = () => gathered.push("observer");
  notesMap.observeDeep(observer);
  stops.push(() => notesMap.unobserveDeep(observer));
  stops.push(subscribeRecordChanges(() => gathered.push(`told at ${recordChangeCount()}`)));
  const before = recordChangeCount();
  createNote({ title: "Plan" });
  expect(gathered).toEqual(["observer", `told at ${before + 1}`]);
});

test("streamed changes are told later, once for a batch and to every reader in the same turn; others at once", async () => {
  const turns: string[][] = [];
  let turn: string[] | null = null;
  const tell = (reader: string) => () => {
    if (!turn) {
      turns.push((turn = []));
      queueMicrotask(() => (turn = null));
    }
    turn.push(reader);
  };
  stops.push(subscribeRecordChanges(tell("a")), subscribeRecordChanges(tell("b")));
  for (let i = 0; i < 5; i++) workspaceDoc.transact(() => void createNote({ title: `Importée ${i}` }), bulkChangeOrigin);
  expect(turns).toEqual([]);
  await vi.waitFor(() => expect(turns).toEqual([["a", "b"]]));
  await new Promise((r) => setTimeout(r, 150));
  expect(turns).toEqual([["a", "b"]]);
  createNote({ title: "Seule" });
  expect(turns).toEqual([["a", "b"], ["a", "b"]]);
});

test("text changes are told once the typing pauses", () => {
  vi.useFakeTimers();
  const id = createNote({ title: "Plan" });
  const told = vi.fn();
  stops.push(subscribeContentChanges(told, 300));
  for (const text of ["u", "un", "une"]) {
    setNoteContent(id, text);
    vi.advanceTimersByTime(200);
  }
  expect(told).not.toHaveBeenCalled();
  vi.advanceTimersByTime(100);
  expect(told).toHaveBeenCalledTimes(1);
});
