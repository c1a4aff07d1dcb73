// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { useState } from "react";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createNote, updateNote } from "../../store";
import { CommandPalette } from "./CommandPalette";
import type { PaletteCommand } from "./ranking";
import { freshWorkspace } from "../../testing/replicas";

const scrolled: string[] = [];
beforeEach(() => {
  freshWorkspace();
  scrolled.length = 0;
  Element.prototype.scrollIntoView = function (this: Element) {
    scrolled.push(this.textContent ?? "");
  };
});
afterEach(cleanup);

const log: string[] = [];
const command = (id: string, label: string, extra: Partial<PaletteCommand> = {}): PaletteCommand => ({
  id, label, icon: null, run: () => log.push(`run ${id}`), ...extra,
});

function open(commands: PaletteCommand[]) {
  log.length = 0;
  const onOpenNote = vi.fn((id: string) => log.push(`open ${id}`));
  const onClose = vi.fn(() => log.push("close"));
  render(<CommandPalette commands={commands} onOpenNote={onOpenNote} onClose={onClose} />);
  const input = screen.getByRole("textbox", { name: "Palette de commandes" });
  return { input, onOpenNote, onClose };
}
const labels = () => Array.from(document.querySelectorAll(".palette-row .palette-label")).map((e) => e.textContent);
const selectedLabel = () => document.querySelector(".palette-row.selected .palette-label")?.textContent;
const key = (el: Element, k: string) => fireEvent.keyDown(el, { key: k });

describe("command palette", () => {
  test("opens focused on an empty query: commands first, then recent notes, with hints and key hints", () => {
    // The store stamps every write with the clock, so the older note is written ten days back.
    const now = Date.now();
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now - 10 * 86_400_000);
    createNote({ title: "Ancienne" });
    vi.setSystemTime(now);
    createNote({ title: "Récente" });
    vi.useRealTimers();
    const { input } = open([command("a", "Nouvelle note", { shortcut: "⌘N" }), command("b", "Importer", { hint: "fichiers .md" })]);
    expect(document.activeElement).toBe(input);
    expect(input.getAttribute("placeholder")).toBe("Chercher une note ou une commande…");
    expect(screen.getByRole("dialog", { name: "Palette de commandes" }).querySelector(".palette-input kbd")!.textContent).toBe("esc");
    expect(labels()).toEqual(["Nouvelle note", "Importer", "Récente", "Ancienne"]);
    const rows = document.querySelectorAll(".palette-row");
    expect(rows[0].querySelector("kbd")!.textContent).toBe("⌘N");
    expect(rows[1].querySelector(".palette-hint")!.textContent).toBe("fichiers .md");
    expect(selectedLabel()).toBe("Nouvelle note");
  });

  test("arrows move the selection within the list and keep it in view; typing starts again from the top", () => {
    createNote({ title: "Graphe des idées" });
    const { input } = open([command("a", "Un"), command("b", "Deux"), command("c", "Ouvrir la vue graphe")]);
    key(input, "ArrowUp");
    expect(selectedLabel()).toBe("Un"); // the first stays
    for (let i = 0; i < 6; i++) key(input, "ArrowDown");
    expect(selectedLabel()).toBe("Graphe des idées"); // the last stays
    expect(scrolled.at(-1)).toBe("Graphe des idées");
    key(input, "ArrowUp");
    expect(selectedLabel()).toBe("Ouvrir la vue graphe");
    const down = new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true, cancelable: true });
    input.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true); // the caret does not jump to the end of the input

    fireEvent.change(input, { target: { value: "gra" } });
    expect(labels()).toEqual(["Graphe des idées", "Ouvrir la vue graphe"]);
    expect(selectedLabel()).toBe("Graphe des idées");
  });

  test("Enter closes the palette, then runs the selected row: a command or a note", () => {
    const note = createNote({ title: "Budget" });
    let { input } = open([command("a", "Un"), command("b", "Deux")]);
    key(input, "ArrowDown");
    key(input, "Enter");
    expect(log).toEqual(["close", "run b"]);
    cleanup();

    ({ input } = open([command("a", "Un")]));
    fireEvent.change(input, { target: { value: "bud" } });
    key(input, "Enter");
    expect(log).toEqual(["close", `open ${note}`]);
  });

  test.each([
    { how: "Enter", act: (input: Element) => key(input, "Enter") },
    { how: "a click", act: () => fireEvent.click(document.querySelector(".palette-row")!) },
  ])("a row run by $how finds the palette closed and the focus back where the user was", ({ act }) => {
    const seen: { focused: string | null; palette: boolean }[] = [];
    const look = () => seen.push({ focused: document.activeElement?.id ?? null, palette: document.querySelector(".palette") !== null });
    function Host() {
      const [shown, setShown] = useState(true);
      return shown ? <CommandPalette commands={[command("a", "Un", { run: look })]} onOpenNote={() => {}} onClose={() => setShown(false)} /> : null;
    }
    const editor = document.createElement("textarea");
    editor.id = "editeur";
    document.body.append(editor);
    editor.focus();
    render(<Host />);
    const input = screen.getByRole("textbox", { name: "Palette de commandes" });
    expect(document.activeElement).toBe(input);
    act(input);
    expect(seen).toEqual([{ focused: "editeur", palette: false }]);
    editor.remove();
  });

  test("with nothing left to show: the empty text, and Enter does nothing", () => {
    const { input, onClose } = open([command("a", "Un")]);
    fireEvent.change(input, { target: { value: "zzz" } });
    expect(document.querySelector(".palette-list")!.textContent).toBe("Aucun résultat.");
    key(input, "ArrowDown");
    key(input, "Enter");
    expect(log).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
  });

  test("the pointer selects on moving over a row and runs it on a click", () => {
    open([command("a", "Un"), command("b", "Deux")]);
    const rows = document.querySelectorAll(".palette-row");
    fireEvent.mouseMove(rows[1]);
    expect(selectedLabel()).toBe("Deux");
    fireEvent.click(rows[0]);
    expect(log).toEqual(["close", "run a"]);
  });

  test.each([
    { name: "Escape in the input", act: (input: Element) => key(input, "Escape"), closes: true },
    { name: "a press on the backdrop", act: () => fireEvent.mouseDown(document.querySelector(".modal-backdrop")!), closes: true },
    { name: "a press inside the palette", act: () => fireEvent.mouseDown(screen.getByRole("dialog")), closes: false },
  ])("$name", ({ act, closes }) => {
    const { input, onClose } = open([command("a", "Un")]);
    act(input);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
    expect(log.filter((l) => l.startsWith("run"))).toEqual([]);
  });

  test("archived notes are not offered; at most 14 rows", () => {
    updateNote(createNote({ title: "Archivée" }), { archived: true });
    for (let i = 0; i < 20; i++) createNote({ title: `Note ${i}` });
    const { input } = open([]);
    fireEvent.change(input, { target: { value: "e" } });
    expect(labels()).toHaveLength(14);
    expect(labels()).not.toContain("Archivée");
  });
});
