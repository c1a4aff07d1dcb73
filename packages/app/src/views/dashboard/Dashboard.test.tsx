// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createNote, displayNameKey, setDisplayNameOverride, updateNote } from "../../store";
import { addCard, createBoardFromSpec, getBoard } from "../../boards";
import { Dashboard } from "./Dashboard";
import { freshWorkspace } from "../../testing/replicas";

const now = new Date(2026, 2, 11, 10, 0); // Wednesday 11 March 2026, 10:00 local

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now });
  freshWorkspace();
  localStorage.clear();
  localStorage.setItem(displayNameKey, "Camille");
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const handlers = () => ({ onOpenNote: vi.fn(), onNewNote: vi.fn(), onGoto: vi.fn() });
const texts = (selector: string) => Array.from(document.querySelectorAll(selector), (e) => e.textContent ?? "");
const tile = (label: string) => {
  const el = Array.from(document.querySelectorAll(".stat-tile")).find((t) => t.querySelector(".stat-tile-label")?.textContent === label);
  if (!el) throw new Error(`no tile ${label}`);
  return { value: el.querySelector(".stat-tile-value")?.textContent, classes: el.className };
};
const card = (title: string) => {
  const el = Array.from(document.querySelectorAll(".dashboard-card")).find((c) => c.querySelector("h2")?.textContent?.trim() === title);
  if (!el) throw new Error(`no card ${title}`);
  return el;
};

/** A note whose last change was at `at`. */
function noteAt(at: Date, title: string, content = "", archived = false): string {
  vi.setSystemTime(at);
  const id = createNote({ title, content });
  if (archived) updateNote(id, { archived: true });
  vi.setSystemTime(now);
  return id;
}

describe("Dashboard", () => {
  test("an empty workspace: zero figures and the empty texts", () => {
    render(<Dashboard {...handlers()} />);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Bonjour, Camille");
    expect(texts(".stat-tile-label")).toEqual(["Notes", "Tableaux", "Cartes terminées", "En retard", "Échéance proche"]);
    expect(texts(".stat-tile-value")).toEqual(["0", "0", "0/0", "0", "0"]);
    expect(tile("En retard").classes).toContain("tone-neutral");
    expect(tile("Échéance proche").classes).not.toContain("pulse");
    expect(card("Prochaines échéances").querySelector(".dashboard-empty")?.textContent).toBe(
      "Aucune carte datée à venir. Ajoutez des dates à vos cartes Kanban.",
    );
    expect(card("Répartition des cartes").querySelector(".dashboard-empty")?.textContent).toBe("Aucune carte pour l'instant.");
    expect(card("Notes récentes").querySelector(".dashboard-empty")?.textContent).toBe("Aucune note. Créez-en une pour démarrer.");
    expect(texts(".barchart-val")).toEqual(["0", "0", "0", "0", "0", "0", "0"]);
  });

  test("figures, due list, distribution, activity and recent notes over seeded notes and boards", () => {
    const today = noteAt(new Date(2026, 2, 11, 9, 0), "Compte rendu", "# Réunion\n\nPoints **clés** du [[Projet]] avec une phrase bien plus longue que soixante-dix caractères pour la coupe.");
    noteAt(new Date(2026, 2, 10, 18, 0), "", "Texte sans titre");
    noteAt(new Date(2026, 2, 3, 8, 0), "Vieille note");
    noteAt(new Date(2026, 2, 11, 9, 30), "Archivée", "", true);
    const c = (title: string, due = "") => ({ title, content: "", start: "", due });
    const sprint = createBoardFromSpec({
      name: "Sprint",
      columns: [
        { title: "À faire", color: "", cards: [c("Lointaine", "2026-03-30"), c("Sans date"), c("Bientôt due", "2026-03-12")] },
        { title: "Terminé", color: "", cards: [] },
      ],
    });
    const doneCol = getBoard(sprint)!.columns[1].id;
    addCard(sprint, doneCol, "Finie en retard", "", { due: "2026-03-01", done: true });
    addCard(sprint, doneCol, "En retard", "", { due: "2026-03-02" });
    createBoardFromSpec({ name: "Perso", columns: [{ title: "Idées", color: "", cards: [c("Anniversaire", "2026-03-20")] }] });

    const h = handlers();
    render(<Dashboard {...h} />);

    expect(texts(".stat-tile-value")).toEqual(["3", "2", "1/6", "1", "1"]);
    expect(tile("En retard").classes).toContain("tone-danger");
    expect(tile("Échéance proche").classes).toContain("tone-warn");
    expect(tile("Échéance proche").classes).toContain("pulse");

    // Overdue first and marked; the done card never listed; undated cards left out.
    const due = Array.from(document.querySelectorAll(".due-item"), (b) => ({
      date: b.querySelector(".due-date")?.textContent,
      title: b.querySelector(".due-title")?.textContent,
      board: b.querySelector(".due-board")?.textContent,
      overdue: b.classList.contains("overdue"),
    }));
    expect(due).toEqual([
      { date: "2 mars", title: "En retard", board: "Sprint", overdue: true },
      { date: "12 mars", title: "Bientôt due", board: "Sprint", overdue: false },
      { date: "20 mars", title: "Anniversaire", board: "Perso", overdue: false },
      { date: "30 mars", title: "Lointaine", board: "Sprint", overdue: false },
    ]);

    // done 1, in progress = open and not overdue, minus the soon ones: 4 - 1.
    expect(texts(".stacked-legend-item")).toEqual([" Terminées 1", " En cours 3", " Bientôt 1", " En retard 1"]);

    // 5 to 11 March; the eight-day-old note and the archived one count nowhere.
    expect(texts(".barchart-label")).toEqual(["J", "V", "S", "D", "L", "M", "M"]);
    expect(texts(".barchart-val")).toEqual(["0", "0", "0", "0", "0", "1", "1"]);

    expect(texts(".recent-title")).toEqual(["Compte rendu", "Sans titre", "Vieille note"]);
    const snippet = texts(".recent-snippet")[0];
    expect(snippet.startsWith("Réunion Points clés du Projet avec")).toBe(true);
    expect(snippet.length).toBeLessThanOrEqual(71);

    fireEvent.click(document.querySelectorAll(".due-item")[1]);
    expect(h.onGoto).toHaveBeenLastCalledWith("kanban");
    expect(h.onOpenNote).not.toHaveBeenCalled();
    fireEvent.click(document.querySelectorAll(".dashboard-recent button")[0]);
    expect(h.onOpenNote).toHaveBeenCalledWith(today);
  });

  test("quick buttons", () => {
    const h = handlers();
    render(<Dashboard {...h} />);
    fireEvent.click(screen.getByRole("button", { name: "Nouvelle note" }));
    expect(h.onNewNote).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Kanban" }));
    fireEvent.click(screen.getByRole("button", { name: "Gantt" }));
    expect(h.onGoto.mock.calls).toEqual([["kanban"], ["gantt"]]);
  });

  test("follows changes to notes, boards and the display name while shown", () => {
    render(<Dashboard {...handlers()} />);
    act(() => {
      createNote({ title: "Nouvelle" });
      createBoardFromSpec({ name: "B", columns: [{ title: "X", color: "", cards: [{ title: "T", content: "", start: "", due: "2026-03-11" }] }] });
    });
    expect(texts(".stat-tile-value")).toEqual(["1", "1", "0/1", "0", "1"]);
    expect(texts(".recent-title")).toEqual(["Nouvelle"]);
    act(() => setDisplayNameOverride("Dominique"));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Bonjour, Dominique");
  });
});
