// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { createNote, getNoteContent, getNoteText } from "../../store";
import { mountEditor } from "../../editor/testSupport";
import { aiComplete } from "../aiRequests";
import { updateAiSettings } from "../aiSettings";
import { AiAssistantPanel } from "./AiAssistantPanel";
import { selectionGoneMessage } from "./assistantTarget";

vi.mock("../aiRequests", () => ({ aiComplete: vi.fn(), transcribeAudio: vi.fn() }));
/** Waits for the page's state, however long a loaded machine takes to get there. */
const until = (check: () => void) => vi.waitFor(check, { timeout: 60_000, interval: 20 });
vi.setConfig({ testTimeout: 30_000 });
afterEach(cleanup);

test("a selection deleted while the answer came stays deleted; the panel says so and keeps the answer", async () => {
  updateAiSettings({ enabled: true, provider: "claude-code", model: "", baseUrl: "", apiKey: "" });
  vi.mocked(aiComplete).mockResolvedValueOnce("RÉPONSE");
  const noteId = createNote({ content: "Avant. Le chat dort. Après." });
  const editor = mountEditor(getNoteText(noteId)!);
  editor.view.dispatch({ selection: { anchor: 7, head: 20 } });
  const onClose = vi.fn();
  render(<AiAssistantPanel noteId={noteId} getView={() => editor.view} onClose={onClose} onOpenSettings={() => {}} />);
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Reformuler" })));
  expect(document.querySelector(".ai-result")!.textContent).toBe("RÉPONSE");
  // Another device deletes the sentence before the user chooses.
  act(() => getNoteText(noteId)!.delete(6, 14));
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Remplacer la sélection" })));
  await until(() => expect(screen.queryByRole("alert")?.textContent).toBe(selectionGoneMessage));
  expect(getNoteContent(noteId)).toBe("Avant. Après.");
  expect(onClose).not.toHaveBeenCalled();
  expect(document.querySelector(".ai-result")!.textContent).toBe("RÉPONSE");
  editor.destroy();
});
