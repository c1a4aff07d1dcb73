// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { contentsMap, createNote, getNote, notesMap, workspaceDoc } from "../../store";
import { IconPicker } from "./IconPicker";
import { NoteIconRow } from "./NoteIconRow";

afterEach(cleanup);

const mount = (value?: string) => {
  const onChange = vi.fn();
  const onClose = vi.fn();
  render(<IconPicker value={value} onChange={onChange} onClose={onClose} />);
  return { onChange, onClose };
};
const selectedTab = () => screen.getAllByRole("tab").find((t) => t.getAttribute("aria-selected") === "true")?.textContent;
const checkedColor = () => screen.queryAllByRole("radio").find((r) => r.getAttribute("aria-checked") === "true")?.getAttribute("aria-label");
const cells = () => document.querySelectorAll(".nip-grid .nip-cell");

describe("IconPicker", () => {
  test.each([
    [undefined, "Icônes", "texte", false],
    ["lucide:Flag:rouge", "Icônes", "rouge", true],
    ["lucide:Flag", "Icônes", "texte", true],
    ["🚀", "Émojis", undefined, true],
  ])("opened on %j: tab %s, colour %s, remove offered %s", (value, tab, color, remove) => {
    mount(value);
    expect(screen.getByRole("dialog", { name: "Choisir une icône" })).toBeTruthy();
    expect(selectedTab()).toBe(tab);
    expect(checkedColor()).toBe(color);
    expect(screen.queryByRole("button", { name: "Retirer" }) !== null).toBe(remove);
  });

  test("an icon is chosen in the chosen colour; a colour alone writes nothing", () => {
    const { onChange, onClose } = mount("lucide:Flag:rouge");
    expect(document.activeElement?.className).toBe("nip-search");
    expect(cells()).toHaveLength(82);
    fireEvent.click(screen.getByRole("radio", { name: "vert" }));
    expect(checkedColor()).toBe("vert");
    expect(onChange).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.change(screen.getByPlaceholderText("Rechercher une icône…"), { target: { value: "Réseau" } });
    expect(Array.from(cells(), (c) => c.getAttribute("title"))).toEqual(["Network", "Router"]);
    fireEvent.click(screen.getByTitle("Router"));
    expect(onChange).toHaveBeenCalledWith("lucide:Router:vert");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test("a search with no match says so", () => {
    mount();
    fireEvent.change(screen.getByPlaceholderText("Rechercher une icône…"), { target: { value: "xyzzy" } });
    expect(cells()).toHaveLength(0);
    expect(document.querySelector(".nip-empty")?.textContent).toBe("Aucune icône ne correspond.");
  });

  test("emoji tab: five groups of twenty; a click chooses the emoji", () => {
    const { onChange, onClose } = mount();
    fireEvent.click(screen.getByRole("tab", { name: "Émojis" }));
    expect(Array.from(document.querySelectorAll(".nip-group"), (g) => g.textContent)).toEqual([
      "Fréquents", "Travail", "Technique", "Vie", "Symboles",
    ]);
    expect(document.querySelectorAll(".nip-emoji")).toHaveLength(100);
    expect(document.querySelector(".nip-search")).toBeNull();
    fireEvent.click(screen.getByText("🛠️"));
    expect(onChange).toHaveBeenCalledWith("🛠️");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test("Escape and a press outside close it without a choice; a press inside does not", () => {
    const { onChange, onClose } = mount("🚀");
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("the note view's icon row", () => {
  beforeEach(() => {
    workspaceDoc.transact(() => {
      notesMap.clear();
      contentsMap.clear();
    });
  });

  test("add an icon, change it, remove it: the record follows and the add button returns", () => {
    const id = createNote({ title: "N" });
    const { rerender } = render(<NoteIconRow noteId={id} icon={getNote(id)!.icon} />);
    const sync = () => rerender(<NoteIconRow noteId={id} icon={getNote(id)!.icon} />);

    fireEvent.click(screen.getByRole("button", { name: "Ajouter une icône" }));
    fireEvent.click(screen.getByRole("tab", { name: "Émojis" }));
    fireEvent.click(screen.getByText("📌"));
    sync();
    expect(getNote(id)!.icon).toBe("📌");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.querySelector(".note-icon-big .note-icon-emoji")?.textContent).toBe("📌");

    // A colour picked and the picker closed: the icon stays.
    fireEvent.click(screen.getByRole("button", { name: "Changer l’icône de la note" }));
    fireEvent.click(screen.getByRole("tab", { name: "Icônes" }));
    fireEvent.click(screen.getByRole("radio", { name: "rouge" }));
    fireEvent.keyDown(document, { key: "Escape" });
    sync();
    expect(getNote(id)!.icon).toBe("📌");

    fireEvent.click(screen.getByRole("button", { name: "Changer l’icône de la note" }));
    fireEvent.click(screen.getByRole("button", { name: "Retirer" }));
    sync();
    expect((notesMap.get(id) as unknown as Map<string, unknown>).has("icon")).toBe(false);
    expect(screen.getByRole("button", { name: "Ajouter une icône" })).toBeTruthy();
  });
});

describe("the icon row's button", () => {
  test("a second click on it closes the open picker", () => {
    const id = createNote({ title: "B" });
    render(<NoteIconRow noteId={id} icon={undefined} />);
    const button = screen.getByRole("button", { name: "Ajouter une icône" });
    fireEvent.mouseDown(button);
    fireEvent.click(button);
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.mouseDown(button);
    fireEvent.click(button);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
