// @vitest-environment jsdom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { workspaceDoc } from "../store";
import { addCard, boardsMap, createBoard, deleteColumn, getBoard, listBoards } from "../boards";
import { SendToKanbanDialog, cardTitleForNote } from "./SendToKanbanDialog";

beforeEach(() => workspaceDoc.transact(() => boardsMap.clear()));
afterEach(cleanup);

test("a blank title is offered as «Sans titre»; with no board one is created and the card lands in «À faire»", () => {
  const title = cardTitleForNote("   ");
  expect([title, cardTitleForNote("Plan"), cardTitleForNote("")]).toEqual(["Sans titre", "Plan", "Sans titre"]);
  const onClose = vi.fn();
  render(<SendToKanbanDialog noteId="n1" noteTitle={title} onClose={onClose} />);
  expect(screen.getByRole("dialog", { name: "Envoyer vers un Kanban" }).querySelector("h2")!.textContent).toBe(
    "Envoyer « Sans titre » vers un Kanban",
  );
  expect(screen.getByText("Aucun tableau pour l'instant.")).toBeTruthy();
  fireEvent.click(screen.getByText("Créer un tableau et l'y ajouter"));

  const boards = listBoards();
  expect(boards.map((b) => b.name)).toEqual(["Nouveau tableau"]);
  const board = getBoard(boards[0].id)!;
  expect(board.columns[0]).toMatchObject({ title: "À faire", cards: [{ title: "Sans titre", content: "", noteId: "n1" }] });
  expect(document.querySelector(".kanban-picker-done p")!.textContent).toBe("Ajoutée à « Nouveau tableau › À faire ».");
  fireEvent.click(screen.getByText("Fermer", { selector: ".primary-btn" }));
  expect(onClose).toHaveBeenCalledTimes(1);
});

test("boards oldest first with their columns in order; a board without columns has no button; the card goes last", () => {
  const first = createBoard("Projets");
  const bare = createBoard("Vide");
  boardsMap.get(bare)!.set("createdAt", Date.now() + 1000);
  for (const c of getBoard(bare)!.columns) deleteColumn(bare, c.id);
  const [, doing] = getBoard(first)!.columns;
  addCard(first, doing.id, "Déjà là");

  const onClose = vi.fn();
  render(<SendToKanbanDialog noteId="n2" noteTitle="Compte rendu" onClose={onClose} />);
  expect(screen.getByText("Choisissez la colonne de destination :")).toBeTruthy();
  const blocks = Array.from(document.querySelectorAll(".kanban-picker-board"), (b) => [
    b.querySelector(".kanban-picker-board-name")!.textContent,
    Array.from(b.querySelectorAll(".kanban-picker-cols button"), (x) => x.textContent),
  ]);
  expect(blocks).toEqual([
    ["Projets", ["À faire", "En cours", "Terminé"]],
    ["Vide", []],
  ]);

  fireEvent.click(screen.getByText("En cours"));
  expect(getBoard(first)!.columns[1].cards.map((c) => [c.title, c.noteId])).toEqual([["Déjà là", ""], ["Compte rendu", "n2"]]);
  expect(document.querySelector(".kanban-picker-done p")!.textContent).toBe("Ajoutée à « Projets › En cours ».");

  // Clicks inside stay inside; the backdrop and the head's button close.
  fireEvent.mouseDown(document.querySelector(".kanban-picker")!);
  fireEvent.mouseDown(document.querySelector(".kanban-picker-done p")!);
  expect(onClose).not.toHaveBeenCalled();
  fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
  fireEvent.click(screen.getByLabelText("Fermer"));
  expect(onClose).toHaveBeenCalledTimes(2);
});

test("a board created elsewhere while the dialog is open shows up", () => {
  render(<SendToKanbanDialog noteId="n3" noteTitle="Idée" onClose={() => {}} />);
  expect(document.querySelector(".kanban-picker-empty")).not.toBeNull();
  act(() => void createBoard("Arrivé"));
  expect(document.querySelector(".kanban-picker-board-name")!.textContent).toBe("Arrivé");
});
