// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { EditorView } from "@codemirror/view";
import { createNote, getNoteContent, getNoteText, setNoteContent, workspaceDoc } from "../../store";
import { mountEditor } from "../../editor/testSupport";
import type { NoteEditorInstance } from "../../editor/createNoteEditor";
import { aiComplete, transcribeAudio, type AiRequest } from "../aiRequests";
import { updateAiSettings } from "../aiSettings";
import { AiAssistantPanel } from "./AiAssistantPanel";
import { assistantSystemPrompt, dictationSummaryPrompt } from "./assistantTexts";
import { noteChangedMessage, selectionChangedMessage } from "./assistantTarget";
import { installFakeMicrophone, type FakeMicrophone } from "./fakeMicrophone";

vi.mock("../aiRequests", () => ({ aiComplete: vi.fn(), transcribeAudio: vi.fn() }));
/** Waits for the page's state, however long a loaded machine takes to get there. */
const until = (check: () => void) => vi.waitFor(check, { timeout: 60_000, interval: 20 });
const complete = vi.mocked(aiComplete);
const transcribe = vi.mocked(transcribeAudio);

/** A request the test answers piece by piece. */
function streamed() {
  let request!: AiRequest;
  let finish!: (text: string) => void;
  let fail!: (e: unknown) => void;
  complete.mockImplementationOnce((r) => {
    request = r;
    return new Promise<string>((resolve, reject) => {
      finish = resolve;
      fail = reject;
      // The transports reject on cancellation, as the real ones do.
      r.signal?.addEventListener("abort", () => reject(new Error("Requête annulée.")));
    });
  });
  return {
    get request() {
      return request;
    },
    chunk: (piece: string) => act(() => request.onChunk(piece)),
    finish: (text: string) => act(async () => finish(text)),
    fail: (e: unknown) => act(async () => fail(e)),
  };
}

let editor: NoteEditorInstance | null = null;
let noteId: string;

/** A note holding `marked` ("[" and "]" round the selection, "|" for an empty one), open in an editor. */
function withEditor(marked: string): EditorView {
  const from = marked.search(/[[|]/);
  const plain = marked.replace(/[[\]|]/g, "");
  const to = marked.includes("]") ? marked.indexOf("]") - 1 : from;
  noteId = createNote();
  setNoteContent(noteId, plain);
  editor = mountEditor(getNoteText(noteId)!);
  editor.view.dispatch({ selection: { anchor: from, head: to } });
  return editor.view;
}

function openPanel(view: EditorView | null) {
  const onClose = vi.fn();
  const onOpenSettings = vi.fn();
  const utils = render(<AiAssistantPanel noteId={noteId} getView={() => view} onClose={onClose} onOpenSettings={onOpenSettings} />);
  return { ...utils, onClose, onOpenSettings };
}

const button = (name: string) => screen.getByRole("button", { name });
const pill = () => document.querySelector(".ai-target")!.textContent;
const resultText = () => document.querySelector(".ai-result")?.textContent ?? null;

beforeEach(() => {
  updateAiSettings({ enabled: true, provider: "claude-code", model: "", baseUrl: "", apiKey: "" });
  complete.mockReset();
  transcribe.mockReset();
});
afterEach(() => {
  cleanup();
  editor?.destroy();
  editor = null;
  vi.useRealTimers();
});

describe("what the assistant works on", () => {
  const longNote = "a".repeat(500);
  test.each([
    ["an empty selection in a 500-character note", `${longNote}|`, "Note entière", "Remplacer la note", "RÉPONSE"],
    ["one character selected", "ab[c]d", "Sélection · 1 caractère", "Remplacer la sélection", "abRÉPONSEd"],
    ["twelve characters selected", "x [douze lettre]s y", "Sélection · 12 caractères", "Remplacer la sélection", "x RÉPONSEs y"],
  ])("%s", async (_name, marked, label, replaceLabel, after) => {
    const view = withEditor(marked);
    const s = streamed();
    const { onClose } = openPanel(view);
    expect(pill()).toBe(label);
    fireEvent.click(button("Reformuler"));
    await s.finish("  RÉPONSE\n");
    await act(async () => fireEvent.click(button(replaceLabel)));
    await until(() => expect(onClose).toHaveBeenCalled());
    expect(view.state.doc.toString()).toBe(after);
    expect(getNoteContent(noteId)).toBe(after);
    expect(view.state.selection.main.head).toBe(after.indexOf("RÉPONSE") + "RÉPONSE".length);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test("the request carries the system text and the instruction above the untrimmed text", async () => {
    const view = withEditor("début [  deux lignes\n\nici ]fin");
    const s = streamed();
    openPanel(view);
    fireEvent.change(screen.getByRole("textbox", { name: "Consigne" }), { target: { value: "  fais une liste  " } });
    fireEvent.click(button("Lancer"));
    expect(s.request.system).toBe(assistantSystemPrompt);
    expect(s.request.prompt).toBe("fais une liste\n\nTexte :\n\n  deux lignes\n\nici ");
    expect(assistantSystemPrompt.endsWith("de ```.")).toBe(true);
    // The field keeps what was typed.
    expect((screen.getByRole("textbox", { name: "Consigne" }) as HTMLInputElement).value).toBe("  fais une liste  ");
  });

  test("inserting below a selection keeps it and puts the answer two line feeds after its end", async () => {
    const view = withEditor("un [deux] trois");
    const s = streamed();
    openPanel(view);
    fireEvent.click(button("Corriger"));
    await s.finish("DEUX");
    fireEvent.click(button("Insérer en dessous"));
    expect(view.state.doc.toString()).toBe("un deux\n\nDEUX trois");
    expect(view.state.selection.main.head).toBe("un deux\n\nDEUX".length);
  });

  test.each([
    ["replace", "Remplacer la sélection", "012345", selectionChangedMessage],
    ["below", "Insérer en dessous", "012345\n\nRÉPONSE", null],
  ])("a note cut inside the captured range meanwhile: %s", async (_mode, label, after, alert) => {
    const view = withEditor("0123[456789]abcdef");
    const s = streamed();
    const { onClose } = openPanel(view);
    fireEvent.click(button("Résumer"));
    await s.finish("RÉPONSE");
    view.dispatch({ changes: { from: 6, to: view.state.doc.length } });
    await act(async () => fireEvent.click(button(label)));
    await until(() => expect(alert === null ? onClose.mock.calls.length > 0 : screen.queryByRole("alert")?.textContent).toBe(alert ?? true));
    expect(view.state.doc.toString()).toBe(after);
  });

  test("Note entière: a paragraph another device adds inside the note while the answer streams is not replaced", async () => {
    const view = withEditor("Un.\n\nTrois.|");
    const s = streamed();
    const { onClose } = openPanel(view);
    expect(pill()).toBe("Note entière");
    fireEvent.click(button("Reformuler"));
    s.chunk("Réécrit");
    act(() => getNoteText(noteId)!.insert(5, "Deux.\n\n"));
    await s.finish("Réécrit.");
    await act(async () => fireEvent.click(button("Remplacer la note")));
    await until(() => expect(screen.queryByRole("alert")?.textContent).toBe(noteChangedMessage));
    expect(getNoteContent(noteId)).toBe("Un.\n\nDeux.\n\nTrois.");
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(button("Insérer en dessous")));
    await until(() => expect(onClose).toHaveBeenCalled());
    expect(getNoteContent(noteId)).toBe("Un.\n\nDeux.\n\nTrois.\n\nRéécrit.");
  });

  test("without an editor, inserting below appends to the stored text in one transaction", async () => {
    noteId = createNote();
    setNoteContent(noteId, "Texte stocké");
    const s = streamed();
    const { onClose } = openPanel(null);
    expect(pill()).toBe("Note entière");
    fireEvent.click(button("Développer"));
    expect(s.request.prompt.endsWith("Texte :\n\nTexte stocké")).toBe(true);
    await s.finish("Suite");
    const updates = vi.fn();
    workspaceDoc.on("update", updates);
    fireEvent.click(button("Insérer en dessous"));
    workspaceDoc.off("update", updates);
    expect(getNoteContent(noteId)).toBe("Texte stocké\n\nSuite");
    expect(updates).toHaveBeenCalledTimes(1);
    await until(() => expect(onClose).toHaveBeenCalled());
  });

  test("without an editor, replacing the note rewrites its stored text", async () => {
    noteId = createNote();
    setNoteContent(noteId, "ancien");
    const s = streamed();
    openPanel(null);
    fireEvent.click(button("Reformuler"));
    await s.finish("nouveau");
    await act(async () => fireEvent.click(button("Remplacer la note")));
    await until(() => expect(getNoteContent(noteId)).toBe("nouveau"));
  });

  test("an empty note offers nothing to run and says why", () => {
    withEditor("|");
    openPanel(editor!.view);
    expect(screen.getByText("La note est vide — écrivez d'abord un peu de texte.")).toBeTruthy();
    for (const label of ["Reformuler", "Corriger", "Résumer", "Développer", "Traduire en anglais", "Lancer"]) {
      expect((button(label) as HTMLButtonElement).disabled).toBe(true);
    }
  });
});

describe("a request in progress", () => {
  test("pieces show as they arrive with a caret, then the whole answer replaces them", async () => {
    const view = withEditor("Du texte|");
    const s = streamed();
    openPanel(view);
    fireEvent.click(button("Reformuler"));
    expect(screen.getByText("Le modèle réfléchit…")).toBeTruthy();
    expect(button("Arrêter")).toBeTruthy();
    expect((button("Corriger") as HTMLButtonElement).disabled).toBe(true);
    s.chunk("Bon");
    expect(resultText()).toBe("Bon▋");
    s.chunk("jour");
    expect(resultText()).toBe("Bonjour▋");
    await s.finish("Bonjour !");
    expect(resultText()).toBe("Bonjour !");
    expect((button("Copier") as HTMLButtonElement).disabled).toBe(false);
  });

  test("Arrêter cancels the request, ends it at once and shows no error", async () => {
    const view = withEditor("Du texte|");
    const s = streamed();
    openPanel(view);
    fireEvent.click(button("Reformuler"));
    s.chunk("Début");
    fireEvent.click(button("Arrêter"));
    expect(s.request.signal?.aborted).toBe(true);
    expect(screen.queryByRole("button", { name: "Arrêter" })).toBeNull();
    await act(async () => {});
    s.chunk(" tardif");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(resultText()).toBe("Début");
    expect((button("Corriger") as HTMLButtonElement).disabled).toBe(false);
    // What came before the stop is only a beginning: it may be copied or inserted, never replace the note.
    const replace = button("Remplacer la note") as HTMLButtonElement;
    expect([replace.disabled, (button("Insérer en dessous") as HTMLButtonElement).disabled]).toEqual([true, false]);
    await act(async () => fireEvent.click(replace));
    expect(view.state.doc.toString()).toBe("Du texte");
  });

  test("a provider failure shows its message and the previous result is gone", async () => {
    const view = withEditor("Du texte|");
    const first = streamed();
    openPanel(view);
    fireEvent.click(button("Reformuler"));
    await first.finish("premier résultat");
    const second = streamed();
    fireEvent.click(button("Corriger"));
    expect(resultText()).toBe("Le modèle réfléchit…");
    await second.fail(new Error("Clé API invalide (401)."));
    expect(screen.getByRole("alert").textContent).toBe("Clé API invalide (401).");
    expect(resultText()).toBeNull();
    // A new run clears the error.
    streamed();
    fireEvent.click(button("Résumer"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("a failure after part of the answer came keeps that part but never lets it replace the note", async () => {
    const view = withEditor("Texte entier|");
    const s = streamed();
    openPanel(view);
    fireEvent.click(button("Reformuler"));
    s.chunk("Début coupé");
    await s.fail(new Error("Connexion interrompue."));
    expect(screen.getByRole("alert").textContent).toBe("Connexion interrompue.");
    expect(resultText()).toBe("Début coupé");
    const replace = button("Remplacer la note") as HTMLButtonElement;
    expect(replace.disabled).toBe(true);
    fireEvent.click(replace);
    expect(view.state.doc.toString()).toBe("Texte entier");
  });

  test("Escape while streaming cancels the request and closes, and goes no further", async () => {
    const view = withEditor("Du texte|");
    const s = streamed();
    const { onClose } = openPanel(view);
    fireEvent.click(button("Reformuler"));
    const later = vi.fn();
    window.addEventListener("keydown", later);
    fireEvent.keyDown(view.contentDOM, { key: "Escape" });
    window.removeEventListener("keydown", later);
    expect(s.request.signal?.aborted).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(later).not.toHaveBeenCalled();
  });

  test("closing the panel cancels its request", () => {
    const view = withEditor("Du texte|");
    const s = streamed();
    const { unmount } = openPanel(view);
    fireEvent.click(button("Reformuler"));
    unmount();
    expect(s.request.signal?.aborted).toBe(true);
  });
});

test("the backdrop closes the panel, a press inside it does not", () => {
  const view = withEditor("Du texte|");
  const { onClose } = openPanel(view);
  fireEvent.mouseDown(screen.getByRole("dialog", { name: "Assistant IA" }));
  expect(onClose).not.toHaveBeenCalled();
  // The second press of a double click (the one that opened the panel from the floating button).
  fireEvent.mouseDown(document.querySelector(".modal-backdrop")!, { detail: 2 });
  expect(onClose).not.toHaveBeenCalled();
  fireEvent.mouseDown(document.querySelector(".modal-backdrop")!, { detail: 1 });
  expect(onClose).toHaveBeenCalledTimes(1);
});

test("Copier writes the trimmed answer and reads Copié for a moment", async () => {
  const writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
  const view = withEditor("Du texte|");
  const s = streamed();
  openPanel(view);
  fireEvent.click(button("Reformuler"));
  await s.finish("\n réponse \n");
  vi.useFakeTimers();
  await act(async () => void fireEvent.click(button("Copier")));
  expect(writeText).toHaveBeenCalledWith("réponse");
  expect(button("Copié")).toBeTruthy();
  act(() => void vi.advanceTimersByTime(1499));
  expect(button("Copié")).toBeTruthy();
  act(() => void vi.advanceTimersByTime(1));
  expect(button("Copier")).toBeTruthy();
});

test("an assistant that is not set up points to its settings and runs nothing", () => {
  updateAiSettings({ enabled: true, provider: "openai", model: "gpt-4o-mini", baseUrl: "https://example.test/v1", apiKey: "" });
  const view = withEditor("Du texte|");
  const { onOpenSettings } = openPanel(view);
  expect(document.querySelector(".settings-note")!.textContent).toContain("Il est optionnel et fonctionne");
  expect(screen.queryByRole("button", { name: "Reformuler" })).toBeNull();
  fireEvent.click(button("Ouvrir les réglages IA…"));
  expect(onOpenSettings).toHaveBeenCalledTimes(1);
});

describe("dictation", () => {
  let mic: FakeMicrophone;
  beforeEach(() => {
    mic = installFakeMicrophone();
    updateAiSettings({ enabled: true, provider: "openai", model: "gpt-4o-mini", baseUrl: "http://127.0.0.1:9/v1", apiKey: "k" });
  });
  afterEach(() => mic.uninstall());

  async function dictate(transcript: string) {
    transcribe.mockResolvedValueOnce(transcript);
    await act(async () => void fireEvent.click(button("Dicter à voix haute")));
    const mic = button("Arrêter la dictée");
    expect(mic.classList.contains("recording")).toBe(true);
    await act(async () => void fireEvent.click(mic));
  }

  test("two dictations join with one space and can be inserted below the note", async () => {
    const view = withEditor("Notes du jour|");
    openPanel(view);
    await dictate("première phrase");
    await dictate("seconde phrase");
    expect(document.querySelector(".ai-dictation-text")!.textContent).toBe("première phrase seconde phrase");
    expect(mic.tracks.every((t) => t.stop.mock.calls.length > 0)).toBe(true);
    fireEvent.click(button("Insérer la dictée"));
    expect(view.state.doc.toString()).toBe("Notes du jour\n\npremière phrase seconde phrase");
  });

  test("the button reads Transcription… while the recording is being transcribed", async () => {
    const view = withEditor("x|");
    openPanel(view);
    let answer!: (t: string) => void;
    transcribe.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    await act(async () => void fireEvent.click(button("Dicter à voix haute")));
    await act(async () => void fireEvent.click(button("Arrêter la dictée")));
    expect((button("Transcription…") as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answer("   "));
    expect(screen.getByRole("alert").textContent).toBe("Aucune parole détectée.");
    expect(document.querySelector(".ai-dictation")).toBeNull();
    expect(button("Dicter à voix haute")).toBeTruthy();
  });

  test("Résumer la dictée sends the dictation with the summary instruction; Effacer empties it", async () => {
    const view = withEditor("x|");
    openPanel(view);
    await dictate("euh alors donc la réunion");
    const s = streamed();
    fireEvent.click(button("Résumer la dictée"));
    expect(s.request.prompt).toBe(`${dictationSummaryPrompt}\n\nTexte :\n\neuh alors donc la réunion`);
    await s.finish("- Réunion");
    fireEvent.click(button("Effacer"));
    expect(document.querySelector(".ai-dictation")).toBeNull();
  });

  test("a provider without transcription shows the hint instead of the button", () => {
    updateAiSettings({ provider: "anthropic" });
    openPanel(withEditor("x|"));
    expect(document.querySelector(".ai-voice-hint")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Dicter à voix haute" })).toBeNull();
  });
});
