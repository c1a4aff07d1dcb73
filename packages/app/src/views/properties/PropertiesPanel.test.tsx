// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { contentsMap, createNote, findNoteByTitle, getNoteContent, notesMap } from "../../store";
import { mountEditor } from "../../editor/testSupport";
import { useNoteText } from "../useNoteText";
import { PropertiesPanel } from "./PropertiesPanel";
import { freshWorkspace } from "../../testing/replicas";

beforeEach(() => {
  freshWorkspace();
});
afterEach(cleanup);

/** The panel over a live note, re-rendered on each change of its text as the note view does. */
function Panel({ noteId, onNavigate }: { noteId: string; onNavigate: (id: string) => void }) {
  const text = useNoteText(noteId);
  return <PropertiesPanel noteId={noteId} content={text} onNavigate={onNavigate} readMode={false} />;
}

function mount(content: string) {
  const id = createNote({ title: "Ici", content });
  const onNavigate = vi.fn();
  const view = render(<Panel noteId={id} onNavigate={onNavigate} />);
  return { id, onNavigate, view };
}

describe("properties panel", () => {
  test("a note without block offers only the add button; adding a text property writes a three-line block", () => {
    const { id } = mount("Corps");
    expect(screen.queryByRole("region", { name: "Propriétés de la note" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Ajouter une propriété" }));
    const name = screen.getByPlaceholderText("Nom de la propriété");
    expect(document.activeElement).toBe(name);
    fireEvent.change(name, { target: { value: "statut" } });
    fireEvent.keyDown(name, { key: "Enter" });
    expect(getNoteContent(id)).toBe('---\nstatut: ""\n---\nCorps');
    expect(screen.getByRole("textbox", { name: "statut" })).toHaveProperty("placeholder", "Vide");
  });

  test.each([
    ["a text property, the first of the note", "Corps", "statut", "Texte", "textbox"],
    ["a number property beside another", "---\na: 1\n---\nCorps", "n", "Nombre", "spinbutton"],
    ["a checkbox property", "Corps", "fait", "Case à cocher", "checkbox"],
  ])("after adding %s the keys go to its value", (_what, content, name, type, role) => {
    mount(content);
    fireEvent.click(screen.getByRole("button", { name: "Ajouter une propriété" }));
    const field = screen.getByPlaceholderText("Nom de la propriété");
    fireEvent.change(field, { target: { value: name } });
    fireEvent.change(screen.getByRole("combobox", { name: "Type de la propriété" }), {
      target: { value: { Texte: "text", Nombre: "number", "Case à cocher": "checkbox" }[type] },
    });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(document.activeElement).toBe(screen.getByRole(role, { name }));
  });

  test("a cancelled or nameless addition gives the keys back to the add button", () => {
    mount("---\na: 1\n---\nCorps");
    for (const close of ["Escape", "Enter"]) {
      fireEvent.click(screen.getByRole("button", { name: "Ajouter une propriété" }));
      fireEvent.keyDown(screen.getByPlaceholderText("Nom de la propriété"), { key: close });
      expect(document.activeElement).toBe(screen.getByRole("button", { name: "Ajouter une propriété" }));
    }
  });

  test("rows follow their type; a number field left unchanged still rewrites; checkbox writes at once", () => {
    const { id } = mount("---\nn: 4\nfait: false\nquand: 2026-01-02\n---\n");
    expect(screen.getByRole("spinbutton", { name: "n" })).toHaveProperty("value", "4");
    expect(screen.getByLabelText("quand")).toHaveProperty("type", "date");
    notesMap.get(id)!.set("updatedAt", 5);
    fireEvent.blur(screen.getByRole("spinbutton", { name: "n" }));
    expect(notesMap.get(id)!.get("updatedAt")).not.toBe(5);
    fireEvent.click(screen.getByRole("checkbox", { name: "fait" }));
    expect(getNoteContent(id)).toBe("---\nn: 4\nfait: true\nquand: 2026-01-02\n---\n");
    fireEvent.change(screen.getByLabelText("quand"), { target: { value: "" } });
    expect(getNoteContent(id)).toBe("---\nn: 4\nfait: true\nquand:\n---\n");
  });

  test("real front matter: a folded value is shown as written and never edited; a commented date stays a date with its comment", () => {
    const text = "---\ndescription: >-\n  Une ligne\n  pliée\nexpiryDate: 2026-11-18 # à renouveler\n---\nCorps";
    const { id } = mount(text);
    expect(screen.queryByDisplayValue(">-")).toBeNull();
    expect(screen.queryByRole("textbox", { name: "description" })).toBeNull();
    expect(screen.getByText(/Une ligne\s+pliée/).textContent).toBe("Une ligne\npliée");
    const date = screen.getByLabelText("expiryDate");
    expect(date).toHaveProperty("type", "date");
    fireEvent.change(date, { target: { value: "2027-02-01" } });
    expect(getNoteContent(id)).toBe(text.replace("2026-11-18", "2027-02-01"));
  });

  test("a block emptied of its last property shows only the add button", () => {
    mount("---\n---\nCorps");
    expect(screen.queryByRole("region", { name: "Propriétés de la note" })).toBeNull();
    expect(screen.getByRole("button", { name: "Ajouter une propriété" })).toBeTruthy();
  });

  test("collapsing hides the rows and shows the count", () => {
    mount("---\na: 1\nb: 2\n# note\n---\n");
    const head = screen.getByRole("button", { name: /Propriétés/ });
    fireEvent.click(head);
    expect(head.getAttribute("aria-expanded")).toBe("false");
    expect(head.textContent).toBe("Propriétés2");
    expect(screen.queryByLabelText("Nom de la propriété")).toBeNull();
  });

  test("list editor: suggestions by keyboard, Escape kept in the field, blur commits, backspace removes", () => {
    const older = createNote({ title: "Réunion lundi" });
    notesMap.get(older)!.set("updatedAt", 1);
    createNote({ title: "Reunion mardi" });
    const { id } = mount("---\nliens: []\n---\n");
    const field = screen.getByPlaceholderText("Ajouter… (3 lettres = suggestions de notes)");
    fireEvent.change(field, { target: { value: "RÉU" } });
    const options = screen.getAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual([" Reunion mardi", " Réunion lundi"]);
    fireEvent.keyDown(field, { key: "ArrowDown" });
    fireEvent.keyDown(field, { key: "ArrowDown" }); // wraps to the first
    fireEvent.keyDown(field, { key: "ArrowUp" }); // back before the first: the last
    expect(screen.getAllByRole("option")[1].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(field, { key: "Enter" });
    expect(getNoteContent(id)).toBe('---\nliens:\n  - "[[Réunion lundi]]"\n---\n');

    const input = screen.getByPlaceholderText("+");
    const outside = vi.fn();
    document.addEventListener("keydown", outside);
    fireEvent.change(input, { target: { value: "[[mar" } });
    fireEvent.keyDown(input, { key: "Escape" });
    document.removeEventListener("keydown", outside);
    expect(outside).not.toHaveBeenCalled();
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.change(input, { target: { value: "texte libre" } });
    fireEvent.blur(input);
    expect(getNoteContent(id)).toBe('---\nliens:\n  - "[[Réunion lundi]]"\n  - texte libre\n---\n');
    fireEvent.keyDown(screen.getByPlaceholderText("+"), { key: "Backspace" });
    expect(getNoteContent(id)).toBe('---\nliens:\n  - "[[Réunion lundi]]"\n---\n');
  });

  test("a link chip to a missing title creates that note and opens it", () => {
    const { onNavigate } = mount('---\nvoir:\n  - "[[Nouvelle piste|piste]]"\n---\n');
    fireEvent.click(screen.getByText("Nouvelle piste|piste"));
    const created = findNoteByTitle("Nouvelle piste");
    expect(created).not.toBeNull();
    expect(onNavigate).toHaveBeenCalledWith(created!.id);
  });

  test("a block left behind an older block is folded back: one block, every property a row, not undone", () => {
    const id = createNote({ title: "Ici", content: "---\nstatut: b\n---\n---\nstatut: b\npriorité: 2\n---\nCorps" });
    const editor = mountEditor(contentsMap.get(id)!);
    render(<Panel noteId={id} onNavigate={vi.fn()} />);
    expect(getNoteContent(id)).toBe("---\nstatut: b\npriorité: 2\n---\nCorps");
    expect(screen.getAllByRole("textbox", { name: "Nom de la propriété" }).map((f) => (f as HTMLInputElement).value)).toEqual([
      "statut",
      "priorité",
    ]);
    // Not the user's edit: undo in the note's editor does not bring the leftover back.
    editor.binding.undoManager.undo();
    expect(getNoteContent(id)).toBe("---\nstatut: b\npriorité: 2\n---\nCorps");
    editor.destroy();
  });
});
