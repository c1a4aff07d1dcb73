// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { AiRequest } from "../../ai/aiRequests";
import { aiComplete } from "../../ai/aiRequests";
import { setAiSettings } from "../../ai/aiSettings";
import { workspaceDoc } from "../../store";
import { KanbanView } from "../KanbanView";
import { boardsMap, createBoardFromSpec, getBoard, listBoards } from "../model";
import { BoardGenerationDialog } from "./BoardGenerationDialog";
import { generateBoardFromText } from "./generateBoard";
import { boardGenerationPrompt } from "./prompt";

vi.mock("../../ai/aiRequests", () => ({ aiComplete: vi.fn() }));
const complete = vi.mocked(aiComplete);

beforeEach(() => {
  workspaceDoc.transact(() => boardsMap.clear());
  localStorage.clear();
  complete.mockReset();
  act(() => setAiSettings({ enabled: true, provider: "claude-code" }));
});
afterEach(cleanup);

const reply = JSON.stringify({
  name: "Lancement du site",
  columns: [
    { title: "À faire", color: "orange", cards: [{ title: "Maquettes", content: "- [ ] Accueil", start: "2025-03-10", due: "2025-03-01" }] },
    { title: "En cours", color: "bleu", cards: [{ title: "Textes", content: "", start: "", due: "" }] },
  ],
});

/** An answer the test lets through chunk by chunk; like the providers, it rejects once the run is stopped. */
function heldAnswer({ honoursAbort = true } = {}) {
  const held = {} as { request: AiRequest; resolve: (text: string) => void; reject: (e: unknown) => void };
  complete.mockImplementation(
    (request) =>
      new Promise<string>((resolve, reject) => {
        Object.assign(held, { request, resolve, reject });
        if (honoursAbort) request.signal?.addEventListener("abort", () => reject(new Error("Requête annulée.")));
      }),
  );
  return held;
}

function mountDialog(activeBoardId: string | null = null, withSettings = true) {
  const props = { onCreated: vi.fn(), onClose: vi.fn(), onOpenSettings: withSettings ? vi.fn() : undefined };
  const view = render(<BoardGenerationDialog activeBoardId={activeBoardId} {...props} />);
  return { ...props, ...view };
}

const input = () => document.querySelector<HTMLTextAreaElement>(".kanban-ai-input")!;
const typeText = (text: string) => fireEvent.change(input(), { target: { value: text } });
const progress = () => document.querySelector(".kanban-ai-progress")?.textContent ?? null;
const settle = () => act(async () => {});

function existingBoard() {
  return createBoardFromSpec({ name: "Existant", columns: [{ title: "Idées", color: "vert", cards: [] }] });
}

test("a run streams its progress, sends the prompt, then stores the board it read and hands over its id", async () => {
  const held = heldAnswer();
  const { onCreated, onClose } = mountDialog();
  expect(document.activeElement).toBe(input());
  expect(screen.getByRole("button", { name: /Générer/ })).toHaveProperty("disabled", true);
  typeText("  Organiser le lancement du site  ");
  fireEvent.click(screen.getByRole("button", { name: /Générer/ }));

  expect(held.request.system).toBe(boardGenerationPrompt());
  expect(held.request.prompt).toBe("Texte :\n\nOrganiser le lancement du site");
  expect(held.request.signal).toBeInstanceOf(AbortSignal);
  expect(progress()).toBe("Génération en cours… ");
  expect(input().disabled).toBe(true);
  expect(screen.queryByRole("button", { name: /Générer/ })).toBeNull();

  act(() => held.request.onChunk('{"name":'));
  act(() => held.request.onChunk(' "X"'));
  expect(progress()).toBe("Génération en cours… 12 caractères reçus");

  await act(async () => held.resolve(reply));
  expect(onClose).toHaveBeenCalledOnce();
  const [id] = onCreated.mock.calls[0];
  expect(getBoard(id)).toMatchObject({
    name: "Lancement du site",
    columns: [
      // "orange" is no colour of the table; the swapped dates come in order
      { title: "À faire", color: "", cards: [{ title: "Maquettes", content: "- [ ] Accueil", start: "2025-03-01", due: "2025-03-10" }] },
      { title: "En cours", color: "bleu", cards: [{ title: "Textes" }] },
    ],
  });
});

test("a caller that does not follow the stream still hands the provider a chunk callback", async () => {
  complete.mockResolvedValue("```json\n" + reply + "\n```");
  await expect(generateBoardFromText("brief")).resolves.toMatchObject({ name: "Lancement du site" });
  const [request] = complete.mock.calls[0];
  expect(() => request.onChunk("x")).not.toThrow();
  expect(request.signal).toBeUndefined();
});

describe("new board or append", () => {
  test.each([
    { mode: "Ajouter au tableau courant", appends: true },
    { mode: "Nouveau tableau", appends: false },
  ])("$mode", async ({ mode, appends }) => {
    const active = existingBoard();
    complete.mockResolvedValue(reply);
    const { onCreated } = mountDialog(active);
    fireEvent.click(screen.getByLabelText(mode));
    typeText("brief");
    fireEvent.click(screen.getByRole("button", { name: /Générer/ }));
    await settle();

    const columns = getBoard(active)!.columns.map((c) => c.title);
    if (appends) {
      expect(columns).toEqual(["Idées", "À faire", "En cours"]);
      expect(listBoards()).toHaveLength(1);
      expect(onCreated).toHaveBeenCalledWith(active);
    } else {
      expect(columns).toEqual(["Idées"]);
      expect(listBoards()).toHaveLength(2);
      expect(onCreated.mock.calls[0][0]).not.toBe(active);
      expect(getBoard(onCreated.mock.calls[0][0])!.name).toBe("Lancement du site");
    }
  });

  test("without an active board there is no choice and the result is a new board", async () => {
    complete.mockResolvedValue(reply);
    const { onCreated } = mountDialog(null);
    expect(document.querySelector(".kanban-ai-mode")).toBeNull();
    typeText("brief");
    fireEvent.click(screen.getByRole("button", { name: /Générer/ }));
    await settle();
    expect(getBoard(onCreated.mock.calls[0][0])!.name).toBe("Lancement du site");
  });

  test("appending to a board deleted during the run makes a new board rather than losing the answer", async () => {
    const active = existingBoard();
    const held = heldAnswer();
    const { onCreated } = mountDialog(active);
    fireEvent.click(screen.getByLabelText("Ajouter au tableau courant"));
    typeText("brief");
    fireEvent.click(screen.getByRole("button", { name: /Générer/ }));
    workspaceDoc.transact(() => boardsMap.delete(active));
    await act(async () => held.resolve(reply));
    const [id] = onCreated.mock.calls[0];
    expect(id).not.toBe(active);
    expect(getBoard(id)!.columns).toHaveLength(2);
  });
});

describe("a stopped run writes nothing and shows nothing", () => {
  const ways = [
    { way: "the close button", act: () => fireEvent.click(screen.getByRole("button", { name: "Fermer" })), closes: true },
    { way: "a press on the backdrop", act: () => fireEvent.mouseDown(document.querySelector(".modal-backdrop")!), closes: true },
    { way: "Escape", act: () => fireEvent.keyDown(input(), { key: "Escape" }), closes: true },
    { way: "the stop button", act: () => fireEvent.click(screen.getByRole("button", { name: "Arrêter" })), closes: false },
  ];
  test.each(ways.flatMap((w) => [true, false].map((honoursAbort) => ({ ...w, honoursAbort }))))(
    "$way (provider honours the stop: $honoursAbort)",
    async ({ act: stop, closes, honoursAbort }) => {
      const active = existingBoard();
      const held = heldAnswer({ honoursAbort });
      const { onCreated, onClose } = mountDialog(active);
      typeText("brief");
      fireEvent.click(screen.getByRole("button", { name: /Générer/ }));
      act(() => held.request.onChunk("{"));
      stop();
      expect(held.request.signal!.aborted).toBe(true);
      // a provider that answers anyway, late chunks included
      await act(async () => {
        held.request.onChunk("tardif");
        held.resolve(reply);
      });
      expect(listBoards()).toHaveLength(1);
      expect(getBoard(active)!.columns).toHaveLength(1);
      expect(onCreated).not.toHaveBeenCalled();
      expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
      expect(screen.queryByRole("alert")).toBeNull();
      if (!closes) {
        expect(progress()).toBeNull();
        expect(input().value).toBe("brief");
        expect(screen.getByRole("button", { name: /Générer/ })).toHaveProperty("disabled", false);
      }
    },
  );

  test("the dialog going away with the Kanban view cancels the request", () => {
    const held = heldAnswer();
    const { unmount } = mountDialog();
    typeText("brief");
    fireEvent.click(screen.getByRole("button", { name: /Générer/ }));
    unmount();
    expect(held.request.signal!.aborted).toBe(true);
  });
});

test.each([
  { name: "a provider error", answer: () => Promise.reject(new Error("Clé API refusée (401).")), shown: "Clé API refusée (401)." },
  { name: "a thrown text", answer: () => Promise.reject("hors service"), shown: "hors service" },
  { name: "a reply without JSON", answer: () => Promise.resolve("Désolé, je ne peux pas."), shown: "Réponse IA sans JSON exploitable." },
  { name: "a reply without usable column", answer: () => Promise.resolve('{"columns": [{"title": " "}]}'), shown: "L'IA n'a pas produit de colonnes exploitables." },
])("$name is shown and leaves the text, the mode and the workspace as they were", async ({ answer, shown }) => {
  const active = existingBoard();
  complete.mockImplementation(answer);
  const { onCreated, onClose } = mountDialog(active);
  fireEvent.click(screen.getByLabelText("Ajouter au tableau courant"));
  typeText("brief");
  fireEvent.click(screen.getByRole("button", { name: /Générer/ }));
  await settle();
  expect(screen.getByRole("alert").textContent).toBe(shown);
  expect(input().value).toBe("brief");
  expect(screen.getByLabelText<HTMLInputElement>("Ajouter au tableau courant").checked).toBe(true);
  expect(getBoard(active)!.columns).toHaveLength(1);
  expect(listBoards()).toHaveLength(1);
  expect(onCreated).not.toHaveBeenCalled();
  expect(onClose).not.toHaveBeenCalled();

  // the next run starts clean
  heldAnswer();
  fireEvent.click(screen.getByRole("button", { name: /Générer/ }));
  expect(screen.queryByRole("alert")).toBeNull();
});

describe("assistant not configured", () => {
  test("offers the settings, stays open, and turns into the form once the assistant is set up", () => {
    act(() => setAiSettings({ enabled: false }));
    const { onOpenSettings, onClose } = mountDialog(existingBoard());
    expect(input()).toBeNull();
    expect(screen.getByText(/L'assistant IA n'est pas configuré\./).textContent).toBe(
      "L'assistant IA n'est pas configuré. Il est optionnel (modèle local ou clé personnelle) et se règle dans Réglages → Intelligence artificielle.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Ouvrir les réglages IA…" }));
    expect(onOpenSettings).toHaveBeenCalledWith("ai");
    expect(onClose).not.toHaveBeenCalled();
    act(() => setAiSettings({ enabled: true }));
    expect(input()).not.toBeNull();
    expect(complete).not.toHaveBeenCalled();
  });

  test("without a way to the settings there is only the note", () => {
    act(() => setAiSettings({ enabled: false }));
    mountDialog(null, false);
    expect(screen.queryByRole("button", { name: "Ouvrir les réglages IA…" })).toBeNull();
    expect(screen.getByText(/n'est pas configuré/)).toBeTruthy();
  });
});

describe("from the Kanban view", () => {
  test("the empty state generates a first board, which the view then shows", async () => {
    complete.mockResolvedValue(reply);
    render(<KanbanView onOpenNote={vi.fn()} onOpenSettings={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: /Générer avec l'IA/ }));
    expect(document.querySelector(".kanban-ai-mode")).toBeNull();
    typeText("brief");
    fireEvent.click(screen.getByRole("button", { name: /^\s*Générer$/ }));
    await settle();
    expect(document.querySelector(".kanban-ai")).toBeNull();
    expect(document.querySelector(".kanban-tab.active")?.textContent).toBe("Lancement du site");
  });

  test("the header button opens the dialog on the shown board, and a new board becomes the selected one", async () => {
    const first = existingBoard();
    complete.mockResolvedValue(reply);
    render(<KanbanView onOpenNote={vi.fn()} />);
    fireEvent.click(screen.getByTitle("Générer avec l'IA"));
    expect(screen.getByRole<HTMLInputElement>("radio", { name: "Nouveau tableau" }).checked).toBe(true);
    typeText("brief");
    fireEvent.click(screen.getByRole("button", { name: /^\s*Générer$/ }));
    await settle();
    expect(listBoards().map((b) => b.id)[0]).toBe(first);
    expect(document.querySelector(".kanban-tab.active")?.textContent).toBe("Lancement du site");
  });
});
