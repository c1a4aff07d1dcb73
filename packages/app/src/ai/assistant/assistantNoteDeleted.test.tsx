// @vitest-environment jsdom
// The note the writing assistant works on is deleted on another device while its answer comes in.
import "fake-indexeddb/auto";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { createNote, getNote, setNoteContent, useWorkspaceVersion, workspaceDoc } from "../../store";
import { aiComplete } from "../aiRequests";
import { updateAiSettings } from "../aiSettings";
import { Overlays } from "../../shell/Overlays";
import { initialFrameState } from "../../shell/frameState";
import { noteDeletedMessage } from "./assistantTexts";

vi.mock("../aiRequests", () => ({ aiComplete: vi.fn(), transcribeAudio: vi.fn() }));
const complete = vi.mocked(aiComplete);
const until = (check: () => void) => vi.waitFor(check, { timeout: 60_000, interval: 20 });

/** The app root's part that matters here: the overlays, re-rendered on every workspace change. */
function Frame({ noteId }: { noteId: string }) {
  useWorkspaceVersion();
  const state = initialFrameState("notes", { tabs: [noteId], active: 0 });
  const opened = { ...state, open: { ...state.open, ai: true } };
  return <Overlays state={opened} note={getNote(noteId)} dispatch={vi.fn()} perform={vi.fn()} editorView={{ current: null }} />;
}

/** Deletes the note on a second replica and brings its update here, as the sync does. */
function deleteOnOtherDevice(id: string): void {
  const other = new Y.Doc();
  Y.applyUpdate(other, Y.encodeStateAsUpdate(workspaceDoc));
  other.transact(() => {
    other.getMap("notes").delete(id);
    other.getMap("contents").delete(id);
  });
  act(() => Y.applyUpdate(workspaceDoc, Y.encodeStateAsUpdate(other, Y.encodeStateVector(workspaceDoc)), "remote"));
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

beforeEach(() => {
  updateAiSettings({ enabled: true, provider: "claude-code", model: "", baseUrl: "", apiKey: "" });
  complete.mockReset();
});
afterEach(cleanup);

test.each([
  ["after the answer came", true],
  ["while the answer comes in", false],
])("deleted %s: the panel stays, says so in French, and the answer can still be copied", async (_when, answeredFirst) => {
  const id = createNote({ title: "Brouillon" });
  setNoteContent(id, "un texte à reformuler");
  let finish!: (text: string) => void;
  complete.mockImplementationOnce((r) => {
    r.onChunk("RÉPONSE ");
    return new Promise<string>((resolve) => (finish = (t) => resolve(t)));
  });
  render(<Frame noteId={id} />);
  await until(() => expect(screen.getByRole("button", { name: "Reformuler" })).toBeTruthy());
  fireEvent.click(button("Reformuler"));
  await until(() => expect(document.querySelector(".ai-result")?.textContent).toContain("RÉPONSE"));
  if (answeredFirst) await act(async () => finish("RÉPONSE gardée"));

  deleteOnOtherDevice(id);
  expect(getNote(id)).toBeNull();
  if (!answeredFirst) await act(async () => finish("RÉPONSE gardée"));

  await until(() => expect(screen.getByRole("alert").textContent).toBe(noteDeletedMessage(true)));
  expect(document.querySelector(".ai-result")?.textContent).toBe("RÉPONSE gardée");
  expect(button("Remplacer la note").disabled).toBe(true);
  expect(button("Insérer en dessous").disabled).toBe(true);
  expect(button("Reformuler").disabled).toBe(true);

  const writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
  await act(async () => fireEvent.click(button("Copier")));
  expect(writeText).toHaveBeenCalledWith("RÉPONSE gardée");
});
