// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createNote, workspaceDoc } from "../store";
import { boardsMap, createBoardFromSpec, deleteCard, getBoard, updateCard } from "./model";
import { freshWorkspace } from "../testing/replicas";
import { GanttView } from "./GanttView";

beforeEach(() => {
  freshWorkspace();
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2025, 2, 10, 12)); // 10 March 2025, local
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const card = (title: string, start = "", due = "") => ({ title, content: "", start, due });

function board(name: string, createdAt: number, columns: { title: string; color: string; cards: ReturnType<typeof card>[] }[]) {
  const id = createBoardFromSpec({ name, columns });
  boardsMap.get(id)!.set("createdAt", createdAt);
  return id;
}

const mount = (onOpenNote = vi.fn()) => render(<GanttView onOpenNote={onOpenNote} />);

const bar = (title: string) => {
  const label = Array.from(document.querySelectorAll(".gantt-bar-label")).find((e) => e.textContent === title);
  if (!label) throw new Error(`no bar ${title}`);
  return label.closest<HTMLElement>(".gantt-bar")!;
};
const rowsShown = () =>
  Array.from(document.querySelectorAll(".gantt-board-sep, .gantt-row:not(.gantt-axis) .gantt-label"), (e) =>
    e.classList.contains("gantt-board-sep") ? `# ${e.textContent}` : e.textContent,
  );
const storedDates = (boardId: string, title: string) => {
  const c = getBoard(boardId)!.columns.flatMap((col) => col.cards).find((x) => x.title === title)!;
  return [c.start, c.due];
};

/** A bar as laid out on screen: jsdom computes no boxes, so the bar reports the place its style gives it. */
function placeBar(el: HTMLElement) {
  el.getBoundingClientRect = () => {
    const left = parseFloat(el.style.left);
    const width = parseFloat(el.style.width);
    return { left, width, right: left + width, top: 0, bottom: 24, height: 24, x: left, y: 0, toJSON: () => ({}) };
  };
}
function press(el: HTMLElement, offset: number) {
  placeBar(el);
  const x = parseFloat(el.style.left) + offset;
  fireEvent.pointerDown(el, { clientX: x, button: 0, pointerId: 1 });
  return x;
}

describe("timeline layout", () => {
  test("with no dated card the empty state shows and there is no chart", () => {
    board("Seul", 1, [{ title: "X", color: "", cards: [card("sans date")] }]);
    mount();
    expect(screen.getByRole("heading", { name: "Diagramme de Gantt" })).toBeTruthy();
    expect(document.querySelector(".empty-card p")!.textContent).toBe(
      "Donnez une date de début et/ou une échéance à vos cartes Kanban : elles apparaîtront ici sur une frise. Glissez les barres pour ajuster les dates.",
    );
    expect(document.querySelectorAll(".empty-card strong").length).toBe(2);
    expect(document.querySelector(".gantt-grid")).toBeNull();
    expect(document.querySelector(".gantt-filter")).toBeNull();
  });

  test("bars, axis and today line from the cards' dates; classes for done, overdue and weekends", () => {
    board("Projet", 1, [
      { title: "X", color: "vert", cards: [card("Échéance seule", "", "2025-03-12"), card("Retard", "2025-03-03", "2025-03-05")] },
      { title: "Y", color: "", cards: [card("Inversée", "2025-03-14", "2025-03-11"), card("Sans date")] },
    ]);
    mount();
    // Range: 3 March − 2 days to 14 March + 3 days.
    const days = document.querySelectorAll(".gantt-axis .gantt-day");
    expect(days.length).toBe(17);
    expect((days[0] as HTMLElement).dataset.date).toBe("2025-03-01");
    expect(days[0].querySelector(".gantt-month")!.textContent).toBe("mars");
    expect(Array.from(days, (d) => d.querySelector(".gantt-daynum")!.textContent).slice(0, 3)).toEqual(["1", "2", "3"]);
    expect(Array.from(document.querySelectorAll(".gantt-day.weekend"), (d) => (d as HTMLElement).dataset.date)).toEqual([
      "2025-03-01", "2025-03-02", "2025-03-08", "2025-03-09", "2025-03-15", "2025-03-16",
    ]);
    expect((document.querySelector(".gantt-day.today") as HTMLElement).dataset.date).toBe("2025-03-10");
    expect((document.querySelector(".gantt-today-line") as HTMLElement).style.left).toBe(`${220 + 9 * 32 + 16}px`);
    expect((document.querySelector(".gantt-grid") as HTMLElement).style.width).toBe(`${220 + 17 * 32}px`);

    expect(rowsShown()).toEqual(["Échéance seule", "Retard", "Inversée"]);
    const table = ["Échéance seule", "Retard", "Inversée"].map((t) => {
      const el = bar(t);
      return [t, el.style.left, el.style.width, el.title, el.className, el.style.background];
    });
    expect(table).toEqual([
      ["Échéance seule", "352px", "32px", "12 mars → 12 mars", "gantt-bar", "rgb(62, 142, 90)"],
      ["Retard", "64px", "96px", "3 mars → 5 mars", "gantt-bar overdue", "rgb(62, 142, 90)"],
      ["Inversée", "416px", "32px", "14 mars → 11 mars", "gantt-bar", "var(--accent)"],
    ]);
    expect(bar("Retard").querySelectorAll(".gantt-bar-handle.l, .gantt-bar-handle.r").length).toBe(2);
  });

  test("a done card's label and bar; a linked note's label opens it", () => {
    const noteId = createNote({ title: "Cahier des charges" });
    const id = board("P", 1, [{ title: "X", color: "", cards: [card("Finie", "2025-03-01"), card("Liée", "2025-03-02")] }]);
    const col = getBoard(id)!.columns[0];
    updateCard(id, col.id, col.cards[0].id, { done: true });
    updateCard(id, col.id, col.cards[1].id, { noteId });
    const onOpenNote = vi.fn();
    mount(onOpenNote);
    expect(bar("Finie").className).toBe("gantt-bar done");
    const labels = document.querySelectorAll(".gantt-row:not(.gantt-axis) .gantt-label");
    expect(labels[0].className).toBe("gantt-label done");
    expect((labels[0] as HTMLElement).title).toBe("Finie");
    const link = labels[1].querySelector<HTMLButtonElement>(".gantt-label-link")!;
    expect(link.title).toBe("Ouvrir « Cahier des charges »");
    fireEvent.click(link);
    expect(onOpenNote).toHaveBeenCalledWith(noteId);
  });

  test("board separators with every board shown; none with one board chosen or only one board", () => {
    const a = board("Alpha", 1, [{ title: "X", color: "", cards: [card("a1", "2025-03-01"), card("a2", "2025-03-02")] }]);
    board("Bêta", 2, [{ title: "X", color: "", cards: [card("b1", "2025-03-03")] }, { title: "Y", color: "", cards: [card("b2", "2025-03-04")] }]);
    mount();
    const filter = document.querySelector<HTMLSelectElement>(".gantt-filter")!;
    expect(Array.from(filter.options, (o) => o.textContent)).toEqual(["Tous les tableaux", "Alpha", "Bêta"]);
    expect(filter.value).toBe("all");
    expect(rowsShown()).toEqual(["# Alpha", "a1", "a2", "# Bêta", "b1", "b2"]);
    fireEvent.change(filter, { target: { value: a } });
    expect(rowsShown()).toEqual(["a1", "a2"]);
    cleanup();

    workspaceDoc.transact(() => boardsMap.clear());
    board("Seul", 1, [{ title: "X", color: "", cards: [card("s1", "2025-03-01")] }]);
    mount();
    expect(rowsShown()).toEqual(["s1"]);
    expect(document.querySelector(".gantt-filter")).toBeNull();
  });
});

describe("dragging a bar", () => {
  test("moving follows the pointer in whole days without writing, then writes both dates once on release", () => {
    const id = board("P", 1, [{ title: "X", color: "", cards: [card("Lot", "2025-03-05", "2025-03-07")] }]);
    mount();
    const updates = vi.fn();
    workspaceDoc.on("update", updates);
    const el = bar("Lot");
    const left = el.style.left;
    const x = press(el, 40);
    fireEvent.pointerMove(el, { clientX: x + 15, pointerId: 1 });
    expect(bar("Lot").style.left).toBe(left);
    fireEvent.pointerMove(el, { clientX: x + 40, pointerId: 1 });
    expect(bar("Lot").style.left).toBe(`${parseFloat(left) + 32}px`);
    fireEvent.pointerMove(el, { clientX: x + 70, pointerId: 1 });
    expect(bar("Lot").title).toBe("7 mars → 9 mars");
    expect(updates).not.toHaveBeenCalled();
    expect(storedDates(id, "Lot")).toEqual(["2025-03-05", "2025-03-07"]);
    // the range holds still during the drag
    expect(document.querySelectorAll(".gantt-axis .gantt-day").length).toBe(11);

    fireEvent.pointerUp(el, { clientX: x + 70, pointerId: 1 });
    expect(updates).toHaveBeenCalledTimes(1);
    expect(storedDates(id, "Lot")).toEqual(["2025-03-07", "2025-03-09"]);
    workspaceDoc.off("update", updates);
  });

  test.each([
    ["left handle past the end stops on a one-day bar at the end", 3, 200, ["2025-03-07", "2025-03-07"]],
    ["left handle earlier", 3, -64, ["2025-03-03", "2025-03-07"]],
    ["right handle later", 93, 32, ["2025-03-05", "2025-03-08"]],
    ["right handle before the start stops on the start", 93, -300, ["2025-03-05", "2025-03-05"]],
    ["the middle, 15 px: no day", 48, 15, ["2025-03-05", "2025-03-07"]],
  ])("%s", (_name, offset, dx, expected) => {
    const id = board("P", 1, [{ title: "X", color: "", cards: [card("Lot", "2025-03-05", "2025-03-07")] }]);
    mount();
    const el = bar("Lot");
    const x = press(el, offset);
    fireEvent.pointerMove(el, { clientX: x + dx, pointerId: 1 });
    fireEvent.pointerUp(el, { clientX: x + dx, pointerId: 1 });
    expect(storedDates(id, "Lot")).toEqual(expected);
  });

  test("releasing a card that had only a due date gives it the same start", () => {
    const id = board("P", 1, [{ title: "X", color: "", cards: [card("Rendu", "", "2025-03-12")] }]);
    mount();
    const el = bar("Rendu");
    const x = press(el, 16);
    fireEvent.pointerUp(el, { clientX: x, pointerId: 1 });
    expect(storedDates(id, "Rendu")).toEqual(["2025-03-12", "2025-03-12"]);
  });

  test("a card deleted during the drag is not brought back; a cancelled pointer writes nothing", () => {
    const id = board("P", 1, [{ title: "X", color: "", cards: [card("Lot", "2025-03-05", "2025-03-07"), card("Autre", "2025-03-06")] }]);
    mount();
    const el = bar("Lot");
    const x = press(el, 40);
    fireEvent.pointerMove(el, { clientX: x + 64, pointerId: 1 });
    const col = getBoard(id)!.columns[0];
    act(() => deleteCard(id, col.id, col.cards[0].id));
    fireEvent.pointerUp(el, { clientX: x + 64, pointerId: 1 });
    expect(getBoard(id)!.columns[0].cards.map((c) => c.title)).toEqual(["Autre"]);

    const other = bar("Autre");
    const y = press(other, 16);
    fireEvent.pointerMove(other, { clientX: y + 96, pointerId: 1 });
    fireEvent.pointerCancel(other, { pointerId: 1 });
    fireEvent.pointerUp(other, { clientX: y + 96, pointerId: 1 });
    expect(storedDates(id, "Autre")).toEqual(["2025-03-06", ""]);
    expect(bar("Autre").title).toBe("6 mars → 6 mars");
  });
});

describe("dates far from today", () => {
  test("a card due in 9999 is listed with its date, not drawn: the chart keeps a bounded number of elements", () => {
    board("Projet", 1, [
      {
        title: "X",
        color: "",
        cards: [
          card("Proche", "2025-03-08", "2025-03-12"),
          card("Lointaine", "", "9999-06-01"),
          card("Ancienne", "2020-01-01", "2020-02-01"),
          card("Étirée", "2025-03-10", "2205-06-01"),
          card("Bord", "2027-03-01", "2027-03-10"), // two years ahead, still drawn
        ],
      },
    ]);
    mount();
    expect(rowsShown()).toEqual(["Proche", "Bord"]);
    // 6 March (two days before the earliest drawn date) to 13 March 2027 (three days after the latest)
    const days = document.querySelectorAll(".gantt-axis .gantt-day");
    expect(days.length).toBe(738);
    expect(document.querySelectorAll("*").length).toBeLessThan(3 * days.length + 100);
    expect(Array.from(document.querySelectorAll(".gantt-far-item"), (li) => li.textContent)).toEqual([
      "Lointaine1 juin 9999",
      "Ancienne1 janv. 2020 → 1 févr. 2020",
      "Étirée10 mars → 1 juin 2205",
    ]);
    expect(document.querySelector(".gantt-far-head")!.textContent).toContain("Hors de la frise (3)");
    // a date outside the current year shows its year
    expect(bar("Bord").title).toBe("1 mars 2027 → 10 mars 2027");
    expect(bar("Proche").title).toBe("8 mars → 12 mars");
  });

  test("with only far cards the chart shows the days around today and the list", () => {
    board("Projet", 1, [{ title: "X", color: "", cards: [card("Lointaine", "9999-01-01", "9999-06-01")] }]);
    mount();
    expect(document.querySelectorAll(".gantt-axis .gantt-day").length).toBe(6);
    expect(document.querySelectorAll(".gantt-bar").length).toBe(0);
    expect(document.querySelector(".gantt-far-item")!.textContent).toBe("Lointaine1 janv. 9999 → 1 juin 9999");
  });
});
