// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, createEvent, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createNote, deleteNote } from "../store";
import { DialogHost } from "../ui/dialogs";
import { addCard, boardsMap, createBoard, createBoardFromSpec, getBoard, moveCard, updateCard } from "./index";
import { KanbanView, lastBoardKey } from "./KanbanView";
import { freshWorkspace } from "../testing/replicas";

beforeEach(() => {
  freshWorkspace();
  localStorage.clear();
});
afterEach(cleanup);

const mount = (onOpenNote = vi.fn()) =>
  render(
    <>
      <KanbanView onOpenNote={onOpenNote} />
      <DialogHost />
    </>,
  );

const activeTab = () => document.querySelector(".kanban-tab.active")?.textContent ?? null;
const cardsOf = (col: number) =>
  Array.from(document.querySelectorAll(".kanban-column")[col].querySelectorAll(".kanban-card-title"), (e) => e.textContent);
const cardEl = (title: string) => {
  const t = Array.from(document.querySelectorAll(".kanban-card-title")).find((e) => e.textContent === title);
  if (!t) throw new Error(`no card ${title}`);
  return t.closest("article")!;
};
/** jsdom's drag events carry no pointer position: it is set on the event itself. */
function fireAt(type: "dragOver" | "drop", el: Element, dataTransfer: object, at: { clientX?: number; clientY?: number }) {
  const event = createEvent[type](el, { dataTransfer });
  for (const [k, v] of Object.entries(at)) Object.defineProperty(event, k, { value: v });
  fireEvent(el, event);
}
const dataTransfer = () => ({ effectAllowed: "", dropEffect: "", setData: vi.fn(), getData: () => "", types: [] });

async function answer(text: string | null) {
  const dialog = await waitFor(() => {
    const card = document.querySelector<HTMLFormElement>(".dialog-card");
    if (!card) throw new Error("no dialog yet");
    return card;
  });
  const input = dialog.querySelector("input");
  if (input && text !== null) fireEvent.change(input, { target: { value: text } });
  if (text === null) fireEvent.click(screen.getByText("Annuler"));
  else fireEvent.submit(dialog);
  await waitFor(() => expect(document.querySelector(".dialog-card")).toBeNull());
}

/** Board "B" with columns X (A, B, C) and Y (D). */
function fixture() {
  const card = (title: string) => ({ title, content: "", start: "", due: "" });
  const id = createBoardFromSpec({
    name: "B",
    columns: [
      { title: "X", color: "bleu", cards: [card("A"), card("B"), card("C")] },
      { title: "Y", color: "", cards: [card("D")] },
    ],
  });
  return id;
}

describe("board choice", () => {
  test("a stored board that no longer exists gives way to the oldest, which is stored", () => {
    const old = createBoard("Ancien");
    boardsMap.get(old)!.set("createdAt", 1);
    createBoard("Récent");
    localStorage.setItem(lastBoardKey, "disparu");
    mount();
    expect(activeTab()).toBe("Ancien");
    expect(localStorage.getItem(lastBoardKey)).toBe(old);
  });

  test("deleting the selected board asks, then selects the oldest remaining, then shows the empty state", async () => {
    const old = createBoard("Ancien");
    boardsMap.get(old)!.set("createdAt", 1);
    const recent = createBoard("Récent");
    localStorage.setItem(lastBoardKey, recent);
    mount();
    expect(activeTab()).toBe("Récent");

    fireEvent.click(screen.getByLabelText("Supprimer le tableau"));
    const dialog = await screen.findByRole("dialog");
    expect(dialog.querySelector("h2")!.textContent).toBe("Supprimer le tableau ?");
    expect(dialog.querySelector("p")!.textContent).toBe("« Récent » et toutes ses cartes seront supprimés définitivement.");
    await answer(null);
    expect(getBoard(recent)).not.toBeNull();

    fireEvent.click(screen.getByLabelText("Supprimer le tableau"));
    await answer("");
    expect(getBoard(recent)).toBeNull();
    expect(activeTab()).toBe("Ancien");
    await waitFor(() => expect(localStorage.getItem(lastBoardKey)).toBe(old));

    fireEvent.click(screen.getByLabelText("Supprimer le tableau"));
    await answer("");
    expect(screen.getByText("Tableaux Kanban")).toBeTruthy();
    expect(localStorage.getItem(lastBoardKey)).toBe(old);
  });

  test("the empty state: a blank name creates nothing, a name creates and selects the board", async () => {
    mount();
    fireEvent.click(screen.getByText("Créer un tableau"));
    await answer("   ");
    expect(boardsMap.size).toBe(0);
    fireEvent.click(screen.getByText("Créer un tableau"));
    await answer("  Maison ");
    expect(activeTab()).toBe("Maison");
    expect(getBoard(localStorage.getItem(lastBoardKey)!)!.columns.map((c) => c.title)).toEqual(["À faire", "En cours", "Terminé"]);
  });
});

describe("dragging", () => {
  const dragCard = (title: string, over: Element, clientY: number) => {
    const dt = dataTransfer();
    fireEvent.dragStart(cardEl(title), { dataTransfer: dt });
    fireAt("dragOver", over, dt, { clientY });
    fireAt("drop", over, dt, { clientY });
    fireEvent.dragEnd(cardEl(title), { dataTransfer: dt });
  };

  // jsdom lays nothing out: every box has its middle at 0, so 0 is the upper half and 1 the lower one.
  test.each([
    ["upper half of the card below: unchanged", "A", "B", 0, ["A", "B", "C"]],
    ["lower half of the card below: swapped", "A", "B", 1, ["B", "A", "C"]],
    ["upper half of the card above: swapped", "C", "B", 0, ["A", "C", "B"]],
  ])("a card dropped on the %s", (_name, dragged, target, y, expected) => {
    fixture();
    mount();
    dragCard(dragged, cardEl(target), y);
    expect(cardsOf(0)).toEqual(expected);
    expect(document.querySelector(".kanban-drop-line")).toBeNull();
  });

  test("a card dropped on another column's empty area goes last there", () => {
    fixture();
    mount();
    dragCard("A", document.querySelectorAll(".kanban-column .kanban-cards")[1], 0);
    expect([cardsOf(0), cardsOf(1)]).toEqual([["B", "C"], ["D", "A"]]);
  });

  test("columns move by their grip: right half of the last column is the end, own left half stays", () => {
    fixture();
    mount();
    const titles = () => Array.from(document.querySelectorAll(".kanban-col-title"), (e) => e.textContent);
    const dragColumn = (from: number, to: number, clientX: number) => {
      const dt = dataTransfer();
      const grip = document.querySelectorAll(".kanban-col-grip")[from];
      fireEvent.dragStart(grip, { dataTransfer: dt });
      const target = document.querySelectorAll(".kanban-column")[to];
      fireAt("dragOver", target, dt, { clientX });
      expect(document.querySelectorAll(".kanban-col-dropline")).toHaveLength(1);
      fireAt("drop", target, dt, { clientX });
      fireEvent.dragEnd(grip, { dataTransfer: dt });
    };
    dragColumn(0, 0, 0);
    expect(titles()).toEqual(["X", "Y"]);
    dragColumn(0, 1, 1);
    expect(titles()).toEqual(["Y", "X"]);
    expect(document.querySelector(".kanban-col-dropline")).toBeNull();
  });

  test("attributes: a label already there is not added twice; a due date is copied alone", () => {
    const id = fixture();
    const [x] = getBoard(id)!.columns;
    const [a, b] = x.cards;
    updateCard(id, x.id, a.id, { labels: [{ color: "rouge", text: "urgent" }], due: "2025-06-20" });
    updateCard(id, x.id, b.id, { labels: [{ color: "rouge", text: "urgent" }], start: "2025-07-01" });
    mount();
    const dropAttr = (chip: Element, onto: string) => {
      const dt = dataTransfer();
      fireEvent.dragStart(chip, { dataTransfer: dt });
      expect(dt.setData).toHaveBeenCalled();
      fireEvent.dragOver(cardEl(onto), { dataTransfer: dt });
      expect(cardEl(onto).classList.contains("attr-drop")).toBe(true);
      fireEvent.drop(cardEl(onto), { dataTransfer: dt });
      fireEvent.dragEnd(chip, { dataTransfer: dt });
    };
    dropAttr(cardEl("A").querySelector(".kanban-label")!, "B");
    dropAttr(cardEl("A").querySelector(".kanban-label")!, "C");
    dropAttr(cardEl("A").querySelector(".kanban-due")!, "B");
    const cards = getBoard(id)!.columns[0].cards;
    expect(cards.map((c) => c.labels.length)).toEqual([1, 1, 1]);
    expect(cards[1]).toMatchObject({ start: "2025-07-01", due: "2025-06-20" });
    expect(cards[2].labels).toEqual([{ color: "rouge", text: "urgent" }]);
    expect(cardsOf(0)).toEqual(["A", "B", "C"]);
    expect(document.querySelector(".attr-drop")).toBeNull();
  });
});

describe("card editor", () => {
  test("title and description are written when left; sub-tasks and labels at once; Supprimer asks nothing", async () => {
    const id = fixture();
    mount();
    fireEvent.click(cardEl("A"));
    const editor = screen.getByRole("dialog", { name: "Modifier la carte" });
    const title = screen.getByPlaceholderText("Titre") as HTMLInputElement;
    fireEvent.change(title, { target: { value: "A modifiée " } });
    expect(getBoard(id)!.columns[0].cards[0].title).toBe("A");
    fireEvent.blur(title);
    expect(getBoard(id)!.columns[0].cards[0].title).toBe("A modifiée ");

    // A blank title is not written: the card keeps its title.
    fireEvent.change(title, { target: { value: "   " } });
    fireEvent.blur(title);
    expect(getBoard(id)!.columns[0].cards[0].title).toBe("A modifiée ");

    const add = screen.getByPlaceholderText("+ Ajouter une sous-tâche");
    fireEvent.change(add, { target: { value: "  relire " } });
    fireEvent.keyDown(add, { key: "Enter" });
    expect(getBoard(id)!.columns[0].cards[0].content).toBe("- [ ] relire\n");
    fireEvent.click(editor.querySelector(".kanban-check-item input")!);
    expect(getBoard(id)!.columns[0].cards[0].content).toBe("- [x] relire\n");
    expect(editor.querySelector(".kanban-check-head em")!.textContent).toBe("1/1");

    fireEvent.click(screen.getByLabelText("Ajouter une étiquette vert"));
    fireEvent.change(editor.querySelector(".kanban-label.editing input")!, { target: { value: "prêt" } });
    expect(getBoard(id)!.columns[0].cards[0].labels).toEqual([{ color: "vert", text: "prêt" }]);

    const body = screen.getByLabelText("Description");
    fireEvent.change(body, { target: { value: "Texte\n- [x] relire\n" } });
    fireEvent.click(screen.getByText("Fermer"));
    expect(screen.queryByRole("dialog", { name: "Modifier la carte" })).toBeNull();
    expect(getBoard(id)!.columns[0].cards[0].content).toBe("Texte\n- [x] relire\n");
    expect(cardEl("A modifiée ").querySelector(".kanban-checkprog")!.textContent).toBe(" 1/1");

    fireEvent.click(cardEl("B"));
    fireEvent.click(screen.getByText("Supprimer", { selector: "button" }));
    expect(document.querySelector(".dialog-card")).toBeNull();
    expect(getBoard(id)!.columns[0].cards.map((c) => c.title)).toEqual(["A modifiée ", "C"]);
  });

  test("an edit from elsewhere is not overwritten by an untouched field; the editor hides when its card leaves", () => {
    const id = fixture();
    const [x, y] = getBoard(id)!.columns;
    mount();
    fireEvent.click(cardEl("A"));
    act(() => updateCard(id, x.id, x.cards[0].id, { title: "Renommée ailleurs", done: true }));
    expect((screen.getByLabelText("Terminé") as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByText("Fermer"));
    expect(getBoard(id)!.columns[0].cards[0].title).toBe("Renommée ailleurs");

    fireEvent.click(cardEl("B"));
    act(() => moveCard(id, x.id, x.cards[1].id, y.id, 0));
    expect(screen.queryByRole("dialog", { name: "Modifier la carte" })).toBeNull();
  });

  test("a press on the backdrop closes and writes what was typed; one inside the panel does not", () => {
    const id = fixture();
    mount();
    fireEvent.click(cardEl("C"));
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "Notes de recette" } });
    fireEvent.mouseDown(screen.getByRole("dialog", { name: "Modifier la carte" }));
    expect(screen.queryByRole("dialog", { name: "Modifier la carte" })).not.toBeNull();
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    expect(screen.queryByRole("dialog", { name: "Modifier la carte" })).toBeNull();
    expect(getBoard(id)!.columns[0].cards[2].content).toBe("Notes de recette");
  });

  test("a linked note opens from the card; a deleted one leaves no chip and the editor offers the link form", () => {
    const id = fixture();
    const [x] = getBoard(id)!.columns;
    const note = createNote({ title: "Spécification" });
    updateCard(id, x.id, x.cards[0].id, { noteId: note });
    const onOpenNote = vi.fn();
    mount(onOpenNote);
    fireEvent.click(cardEl("A").querySelector(".kanban-note-link")!);
    expect(onOpenNote).toHaveBeenCalledWith(note);
    expect(screen.queryByRole("dialog", { name: "Modifier la carte" })).toBeNull();

    act(() => deleteNote(note));
    expect(cardEl("A").querySelector(".kanban-card-meta")).toBeNull();
    fireEvent.click(cardEl("A"));
    const input = screen.getByPlaceholderText("Lier à une note (titre)…");
    fireEvent.change(input, { target: { value: " Nouvelle cible " } });
    fireEvent.submit(input.closest("form")!);
    const linked = getBoard(id)!.columns[0].cards[0].noteId;
    expect(linked).not.toBe("");
    expect(screen.getByText(/Ouvrir « Nouvelle cible »/)).toBeTruthy();
  });
});

test("column head: delete asks with the card count; adding cards with Enter keeps the field open", async () => {
  const id = fixture();
  mount();
  fireEvent.click(screen.getAllByLabelText("Supprimer la colonne")[0]);
  const dialog = await screen.findByRole("dialog");
  expect(dialog.querySelector("p")!.textContent).toBe("« X » et ses 3 carte(s) seront supprimées.");
  await answer("");
  expect(getBoard(id)!.columns.map((c) => c.title)).toEqual(["Y"]);

  fireEvent.click(screen.getByText("Ajouter une carte"));
  const input = screen.getByPlaceholderText("Titre de la carte");
  for (const t of ["E", "  ", "F"]) {
    fireEvent.change(input, { target: { value: t } });
    fireEvent.submit(input.closest("form")!);
  }
  fireEvent.change(input, { target: { value: "G" } });
  fireEvent.blur(input);
  expect(cardsOf(0)).toEqual(["D", "E", "F", "G"]);
  expect(screen.queryByPlaceholderText("Titre de la carte")).toBeNull();
  expect(addCard(id, "nope", "x")).toBe("");
});

test("colour menu: a swatch sets the colour and closes; a press outside or Escape closes; Enter on a card opens it", () => {
  const id = fixture();
  mount();
  const dot = () => document.querySelectorAll(".kanban-col-dot")[1];
  const menu = () => document.querySelector(".kanban-color-pop");
  expect(dot().hasAttribute("data-empty")).toBe(true);
  fireEvent.click(dot());
  expect(Array.from(menu()!.querySelectorAll(".kanban-swatch"), (s) => s.getAttribute("title"))).toEqual([
    "aucune", "gris", "bleu", "violet", "vert", "jaune", "rouge", "cyan",
  ]);
  expect(menu()!.querySelector(".kanban-swatch.active")!.getAttribute("title")).toBe("aucune");
  fireEvent.click(screen.getByTitle("jaune"));
  expect(getBoard(id)!.columns[1].color).toBe("jaune");
  expect(menu()).toBeNull();
  expect(dot().hasAttribute("data-empty")).toBe(false);

  fireEvent.click(dot());
  fireEvent.mouseDown(menu()!);
  expect(menu()).not.toBeNull();
  fireEvent.mouseDown(document.body);
  expect(menu()).toBeNull();
  fireEvent.click(dot());
  fireEvent.keyDown(document, { key: "Escape" });
  expect(menu()).toBeNull();

  fireEvent.keyDown(cardEl("D"), { key: "Enter" });
  expect((screen.getByPlaceholderText("Titre") as HTMLInputElement).value).toBe("D");
});
