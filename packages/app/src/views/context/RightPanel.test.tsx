// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { contentsMap, createNote, foldersMap, getNoteText, notesMap, setNoteContent, updateNote, workspaceDoc } from "../../store";
import { extractHeadings } from "../../markdown";
import { hoverCardTop, previewMarkdown, wordCount } from "./noteDetails";
import { RightPanel } from "./RightPanel";

// The real count, watched: how often a redraw counts the words again.
vi.mock("./noteDetails", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./noteDetails")>();
  return { ...actual, wordCount: vi.fn(actual.wordCount) };
});

// The outline, watched: how often a change reads the whole text for it.
vi.mock("../../markdown", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../../markdown")>();
  return { ...actual, extractHeadings: vi.fn(actual.extractHeadings) };
});

beforeEach(() => {
  workspaceDoc.transact(() => {
    notesMap.clear();
    foldersMap.clear();
    contentsMap.clear();
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function mount(noteId: string) {
  const handlers = { onNavigate: vi.fn(), onTagClick: vi.fn(), onOutlineClick: vi.fn() };
  render(<RightPanel noteId={noteId} {...handlers} />);
  return handlers;
}

describe("note details", () => {
  test.each([
    ["", 0],
    ["   \n\t ", 0],
    ["---\nstatut: brouillon\n---\n", 4],
    ["**gras**  et\n\n# titre", 4],
  ])("%j counts %i words", (text, words) => {
    expect(wordCount(text)).toBe(words);
  });

  test.each([
    { length: 800, expected: (t: string) => t },
    { length: 801, expected: (t: string) => `${t.slice(0, 800)}\n\n…` },
  ])("a note of $length characters previews as expected", ({ length, expected }) => {
    const text = "a".repeat(length - 1) + "z";
    expect(previewMarkdown(text)).toBe(expected(text));
  });

  test.each([
    [100, 800, 100],
    [700, 800, 480],
  ])("a row at %i in a window %i high puts the card at %i", (row, height, top) => {
    expect(hoverCardTop(row, height)).toBe(top);
  });
});

describe("context panel", () => {
  test("outline, backlinks, tags and details of the open note", () => {
    const id = createNote({ title: "Projet", content: "# Objectifs\ntexte #projet/alpha\n```\n# pas un titre\n```\n### Détail [[Plan]]\n#perso" });
    const older = createNote({ title: "Journal", content: "Hier : [[projet]]." });
    notesMap.get(older)!.set("updatedAt", 1);
    createNote({ title: "Plan", content: "Voir [[Projet]] pour le détail." });
    const archived = createNote({ title: "Vieux", content: "[[Projet]]" });
    updateNote(archived, { archived: true });
    const handlers = mount(id);

    const outline = screen.getByRole("navigation", { name: "Plan de la note" });
    const items = [...outline.querySelectorAll("button")];
    expect(items.map((b) => [b.textContent, b.style.paddingLeft])).toEqual([["Objectifs", "8px"], ["Détail Plan", "32px"]]);
    fireEvent.click(items[1]);
    expect(handlers.onOutlineClick).toHaveBeenCalledWith({ level: 3, text: "Détail Plan", line: 5 }, 1);

    expect(screen.getByText(/Liens entrants/).textContent).toBe(" Liens entrants (2)");
    const rows = [...document.querySelectorAll(".backlink")];
    expect(rows.map((r) => r.querySelector(".backlink-title")!.textContent)).toEqual(["Plan", "Journal"]);
    fireEvent.click(rows[1]);
    expect(handlers.onNavigate).toHaveBeenCalledWith(older);

    fireEvent.mouseEnter(rows[0]);
    const card = document.body.querySelector(":scope > .hover-card.markdown-body");
    expect(card?.innerHTML).toContain("pour le détail");
    fireEvent.mouseLeave(rows[0]);
    expect(document.querySelector(".hover-card")).toBeNull();
    // Clicking a hovered row opens its note: the card leaves with the row.
    fireEvent.mouseEnter(rows[0]);
    fireEvent.click(rows[0]);
    expect(document.querySelector(".hover-card")).toBeNull();

    expect([...document.querySelectorAll(".tag-chip")].map((c) => c.textContent)).toEqual(["#projet/alpha", "#perso"]);
    fireEvent.click(screen.getByText("#perso"));
    expect(handlers.onTagClick).toHaveBeenCalledWith("perso");
    expect([...document.querySelectorAll(".meta-list dd")][2].textContent).toBe("14");
  });

  test("the word count is the editor's text at once: typed, pasted, or a text that arrives later", () => {
    const id = createNote({ title: "Compte", content: "un deux" });
    mount(id);
    const words = () => [...document.querySelectorAll(".meta-list dd")][2].textContent;
    expect(words()).toBe("2");
    // checked straight after each change: no batched redraw has run in between
    act(() => getNoteText(id)!.insert(7, " collé ici"));
    expect(words()).toBe("4");
    act(() => getNoteText(id)!.insert(0, "Titre "));
    expect(words()).toBe("5");
    const later = createNote({ title: "Plus tard", content: "" });
    cleanup();
    mount(later);
    expect(words()).toBe("0");
    act(() => contentsMap.set(later, new Y.Text("arrivé d'ailleurs")));
    expect(words()).toBe("2");
  });

  test("a key in a long note counts again only the words around it, and the count stays right", () => {
    const id = createNote({ title: "Long", content: "mot ".repeat(50_000) });
    mount(id);
    const words = () => [...document.querySelectorAll(".meta-list dd")][2].textContent;
    expect(words()).toBe("50000");
    const counted = vi.mocked(wordCount).mock.calls.length;
    // Inside a word ("m deux ot"), then the first word removed.
    act(() => getNoteText(id)!.insert(100_001, " deux "));
    act(() => getNoteText(id)!.delete(0, 4));
    expect(words()).toBe("50001");
    const read = vi.mocked(wordCount).mock.calls.slice(counted).map(([text]) => text.length);
    expect(Math.max(0, ...read)).toBeLessThan(100);
  });

  test("keys in a long note read it for the outline a few times at most, and the outline catches up", async () => {
    const id = createNote({ title: "Long", content: "# Début\n\n" + "Une ligne de texte.\n".repeat(10_000) });
    mount(id);
    const titles = () => [...document.querySelectorAll(".outline-item")].map((b) => b.textContent);
    expect(titles()).toEqual(["Début"]);
    const read = vi.mocked(extractHeadings).mock.calls.length;
    const text = getNoteText(id)!;
    for (const ch of "\n# Fin") act(() => text.insert(text.length, ch));
    expect(vi.mocked(extractHeadings).mock.calls.length - read).toBeLessThan(4);
    await waitFor(() => expect(titles()).toEqual(["Début", "Fin"]), { timeout: 30_000 });
  });

  test("without headings, tags or backlinks: no outline, no tags, the backlinks hint", () => {
    const id = createNote({ title: "Seule", content: "Rien ici. `[[Seule]]`" });
    createNote({ title: "Autre", content: "```\n[[Seule]]\n```" });
    mount(id);
    expect(screen.queryByText("Plan")).toBeNull();
    expect(document.querySelector(".tag-row")).toBeNull();
    expect(document.querySelector(".empty-hint")!.textContent).toBe(
      "Aucune note ne pointe vers celle-ci. Utilisez [[Seule]] ailleurs pour créer un lien.",
    );
  });

  test("follows other notes' texts 300 ms after their last change, and a deleted note renders nothing", () => {
    vi.useFakeTimers();
    const id = createNote({ title: "Cible", content: "" });
    const other = createNote({ title: "Source", content: "" });
    mount(id);
    expect(screen.getByText(/Liens entrants/).textContent).toBe(" Liens entrants (0)");
    act(() => getNoteText(other)!.insert(0, "vers [[cible]]"));
    act(() => void vi.advanceTimersByTime(299));
    expect(screen.getByText(/Liens entrants/).textContent).toBe(" Liens entrants (0)");
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.getByText(/Liens entrants/).textContent).toBe(" Liens entrants (1)");
    act(() => setNoteContent(other, "plus de lien"));
    act(() => void vi.advanceTimersByTime(300));
    expect(screen.getByText(/Liens entrants/).textContent).toBe(" Liens entrants (0)");
    act(() => {
      workspaceDoc.transact(() => {
        notesMap.delete(id);
        contentsMap.delete(id);
      });
    });
    expect(document.querySelector(".right-panel")).toBeNull();
  });
});

test("other notes arriving redraw the panel without counting the open note's words again", () => {
  const id = createNote({ title: "Cible", content: "un deux trois" });
  mount(id);
  const counted = vi.mocked(wordCount).mock.calls.length;
  expect(counted).toBeGreaterThan(0);
  for (let i = 0; i < 20; i++) act(() => void createNote({ title: `Source ${i}`, content: "voir [[Cible]]" }));
  expect(screen.getByText("Liens entrants (20)", { exact: false })).toBeTruthy();
  expect(vi.mocked(wordCount).mock.calls.length).toBe(counted);
  act(() => setNoteContent(id, "un deux trois quatre"));
  expect([...document.querySelectorAll(".meta-list dd")][2].textContent).toBe("4");
});

test("many notes arriving at once are read after the redraw: the rows stay up, then the panel is told", async () => {
  const id = createNote({ title: "Cible", content: "" });
  createNote({ title: "Première", content: "voir [[Cible]]" });
  mount(id);
  expect(screen.getByText("Liens entrants (1)", { exact: false })).toBeTruthy();
  // A clock that moves a millisecond at each look: the work done on the spot is counted in looks, not time.
  let clock = performance.now();
  const look = vi.spyOn(performance, "now").mockImplementation(() => (clock += 1));
  try {
    act(() => {
      workspaceDoc.transact(() => {
        for (let i = 0; i < 50; i++) createNote({ title: `Source ${i}`, content: "voir [[Cible]]" });
      });
    });
    // The redraw the arrival brings read a couple of notes at most: the row shown stays.
    expect(screen.getByText("Liens entrants (1)", { exact: false })).toBeTruthy();
    await waitFor(() => expect(screen.getByText("Liens entrants (51)", { exact: false })).toBeTruthy());
  } finally {
    look.mockRestore();
  }
});
