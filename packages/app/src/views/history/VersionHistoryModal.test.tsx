// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createNote, deleteNote, getNoteContent, setNoteContent } from "../../store";
import { captureSnapshot, listSnapshots } from "../../history/historyDb";
import { VersionHistoryModal } from "./VersionHistoryModal";

afterEach(cleanup);

/** A note with its history, oldest text first, each capture one minute after the previous. */
async function noteWithHistory(texts: string[], current = "texte actuel", title = "Plan") {
  const id = createNote({ title, content: current });
  let ts = Date.UTC(2026, 11, 15, 8, 0);
  const now = vi.spyOn(Date, "now").mockImplementation(() => ts);
  for (const t of texts) {
    await captureSnapshot(id, t, true);
    ts += 60_000;
  }
  now.mockRestore();
  return id;
}

const items = () => Array.from(document.querySelectorAll(".history-item"));
const preview = () => document.querySelector(".history-preview pre")?.textContent;

describe("version history dialog", () => {
  test("lists the captures newest first, previews the selected one and changes on a click", async () => {
    const id = await noteWithHistory(["# Début\nPremier jet", "# Début\nDeuxième jet avec **gras**"]);
    const onClose = vi.fn();
    render(<VersionHistoryModal noteId={id} onClose={onClose} />);
    expect(screen.getByText("Chargement…").className).toBe("history-empty");
    await waitFor(() => expect(items()).toHaveLength(2));

    const dialog = screen.getByRole("dialog", { name: "Historique des versions" });
    expect(dialog.querySelector(".history-head h2")!.textContent).toBe(" Historique — Plan");
    expect(items().map((b) => b.querySelector(".history-prev")!.textContent)).toEqual([
      "Début Deuxième jet avec gras",
      "Début Premier jet",
    ]);
    expect(items()[0].querySelector(".history-when")!.textContent).toBe(new Date(Date.UTC(2026, 11, 15, 8, 1)).toLocaleString("fr-FR"));
    expect(items().map((b) => b.classList.contains("active"))).toEqual([true, false]);
    expect(preview()).toBe("# Début\nDeuxième jet avec **gras**");

    fireEvent.click(items()[1]);
    expect(items().map((b) => b.classList.contains("active"))).toEqual([false, true]);
    expect(preview()).toBe("# Début\nPremier jet");
    expect(onClose).not.toHaveBeenCalled();
  });

  test("a note with no capture yet", async () => {
    const shown = "Aucune version pour l'instant. Les versions sont capturées automatiquement pendant l'édition (toutes les minutes environ).";
    const id = await noteWithHistory([]);
    render(<VersionHistoryModal noteId={id} onClose={() => {}} />);
    await waitFor(() => expect(document.querySelector(".history-list .history-empty")!.textContent).toBe(shown));
    expect(document.querySelector(".history-preview")!.textContent).toBe("Sélectionnez une version à gauche.");
    expect(screen.queryByRole("button", { name: "Restaurer cette version" })).toBeNull();
  });

  test.each([
    { name: "a 6000-character text shows its first 5000", content: "é".repeat(6000), shown: "é".repeat(5000) },
    { name: "an emoji across the cut is not split", content: "a".repeat(4999) + "😀" + "b".repeat(10), shown: "a".repeat(4999) },
    { name: "an empty text", content: "", shown: "(vide)" },
  ])("preview: $name", async ({ content, shown }) => {
    const id = await noteWithHistory(["départ", content]);
    render(<VersionHistoryModal noteId={id} onClose={() => {}} />);
    await waitFor(() => expect(items()).toHaveLength(2));
    expect(preview()).toBe(shown);
  });

  test("a deleted note is titled Sans titre; its snapshots are still listed", async () => {
    const id = await noteWithHistory(["reste"]);
    deleteNote(id);
    render(<VersionHistoryModal noteId={id} onClose={() => {}} />);
    expect(document.querySelector(".history-head h2")!.textContent).toBe(" Historique — Sans titre");
    await waitFor(() => expect(items()).toHaveLength(1));
  });

  test.each([
    { name: "the close button", act: () => fireEvent.click(screen.getByRole("button", { name: "Fermer" })), closes: true },
    { name: "Escape", act: () => fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" }), closes: true },
    { name: "a press on the backdrop", act: () => fireEvent.mouseDown(document.querySelector(".modal-backdrop")!), closes: true },
    { name: "a press inside the panel", act: () => fireEvent.mouseDown(screen.getByRole("dialog")), closes: false },
  ])("closing with $name", async ({ act: press, closes }) => {
    const id = await noteWithHistory(["x"]);
    const onClose = vi.fn();
    render(<VersionHistoryModal noteId={id} onClose={onClose} />);
    await waitFor(() => expect(items()).toHaveLength(1));
    press();
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  test("restoring keeps the replaced text as a version, even when the newest holds it, then closes", async () => {
    const id = await noteWithHistory(["ancienne", "texte actuel"]);
    const onClose = vi.fn();
    render(<VersionHistoryModal noteId={id} onClose={onClose} />);
    await waitFor(() => expect(items()).toHaveLength(2));
    fireEvent.click(items()[1]);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Restaurer cette version" }));
    });
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(getNoteContent(id)).toBe("ancienne");
    expect((await listSnapshots(id)).map((s) => s.content)).toEqual(["texte actuel", "texte actuel", "ancienne"]);
  });

  test("restoring onto a note deleted meanwhile changes nothing and still closes", async () => {
    const id = await noteWithHistory(["ancienne"]);
    const onClose = vi.fn();
    render(<VersionHistoryModal noteId={id} onClose={onClose} />);
    await waitFor(() => expect(items()).toHaveLength(1));
    deleteNote(id);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Restaurer cette version" }));
    });
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(getNoteContent(id)).toBe("");
    expect(await listSnapshots(id)).toHaveLength(1);
  });

  test("another note asked for while loading shows that note's history only", async () => {
    const a = await noteWithHistory(["de A"], "a", "A");
    const b = await noteWithHistory(["de B 1", "de B 2"], "b", "B");
    const { rerender } = render(<VersionHistoryModal noteId={a} onClose={() => {}} />);
    rerender(<VersionHistoryModal noteId={b} onClose={() => {}} />);
    await waitFor(() => expect(items()).toHaveLength(2));
    await act(async () => {
      await listSnapshots(a); // A's answer, had it been kept, would have arrived by now
    });
    expect(preview()).toBe("de B 2");
    setNoteContent(b, "b"); // no stale state left behind by A's load
    expect(items()).toHaveLength(2);
  });
});
