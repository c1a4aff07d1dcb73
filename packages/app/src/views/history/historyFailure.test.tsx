// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createNote, getNoteContent, setNoteContent } from "../../store";
import { DialogHost } from "../../ui/dialogs";
import { startVersionCapture } from "../../history/capture";
import { captureDelayMs, captureSnapshot, keepInHistory, listSnapshots } from "../../history/historyDb";
import { restoreSnapshot } from "./restore";
import { VersionHistoryModal } from "./VersionHistoryModal";
import { openAttemptsMs, refusedPauseMs } from "../../store/reopeningDatabase";

// A profile where the browser refuses storage (private windows, blocked site data).
const refused = { open: () => { throw new DOMException("refusé", "SecurityError"); } };
Object.defineProperty(globalThis, "indexedDB", { value: refused, configurable: true, writable: true });

afterEach(cleanup);

describe("a history database that cannot be opened", () => {
  test.each([
    { name: "no IndexedDB at all", idb: undefined },
    { name: "opening throws", idb: refused },
    {
      name: "the open request fails",
      idb: {
        open: () => {
          const request = { error: new DOMException("plein", "QuotaExceededError") } as unknown as IDBOpenDBRequest;
          queueMicrotask(() => request.onerror?.(new Event("error")));
          return request;
        },
      },
    },
  ])("$name: captures fail, lists are empty, and the refusal is tried again only after a pause", async ({ idb }) => {
    vi.resetModules();
    const saved = globalThis.indexedDB;
    Object.defineProperty(globalThis, "indexedDB", { value: idb, configurable: true, writable: true });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
    try {
      const fresh = await import("../../history/historyDb");
      const open = idb ? vi.spyOn(idb, "open") : null;
      const first = fresh.captureSnapshot("n", "texte");
      await vi.advanceTimersByTimeAsync(openAttemptsMs); // the attempts to open, a few seconds apart
      expect(await first).toBe("failed");
      const tried = open?.mock.calls.length ?? 0;
      if (open) expect(tried).toBeGreaterThan(1);
      // Within the pause every use fails at once, without trying again: no caller waits for a refusal.
      expect(await fresh.captureSnapshot("n", "texte", true)).toBe("failed");
      expect(await fresh.listSnapshots("n")).toEqual([]);
      expect(await fresh.keepInHistory("n", "texte")).toBe(false);
      if (open) expect(open).toHaveBeenCalledTimes(tried);
      // After it, the storage is asked again (it may be back).
      vi.advanceTimersByTime(refusedPauseMs);
      const again = fresh.keepInHistory("n", "texte");
      await vi.advanceTimersByTimeAsync(openAttemptsMs);
      expect(await again).toBe(false);
      if (open) expect(open.mock.calls.length).toBeGreaterThan(tried);
      open?.mockRestore();
    } finally {
      vi.useRealTimers();
      Object.defineProperty(globalThis, "indexedDB", { value: saved, configurable: true, writable: true });
    }
  });

  test("editing goes on, and the user is told once, in French, that versions are not being kept", async () => {
    render(<DialogHost />);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
    // A capture's minute, then its attempts to open, a few seconds apart.
    const captureAndAttempts = captureDelayMs + openAttemptsMs;
    try {
      startVersionCapture();
      const id = createNote({ content: "a" });
      const other = createNote({ content: "x" });
      setNoteContent(id, "b");
      await act(() => vi.advanceTimersByTimeAsync(captureAndAttempts));
      setNoteContent(id, "c");
      expect(getNoteContent(id)).toBe("c");
      expect(await captureSnapshot(id, "c")).toBe("failed");
      setNoteContent(other, "y"); // a second failing capture: no second alert
      await act(() => vi.advanceTimersByTimeAsync(captureAndAttempts));
    } finally {
      vi.useRealTimers();
    }
    const alert = await screen.findByRole("alertdialog", { name: "Historique des versions" });
    expect(alert.textContent).toContain("ne peuvent pas être enregistrées dans l'historique");
    await act(async () => {
      fireEvent.click(within(alert).getByRole("button", { name: "OK" }));
    });
    expect(screen.queryByRole("alertdialog")).toBeNull(); // one alert for both failures
  });

  test("the dialog says in French that the history cannot be read", async () => {
    const id = createNote({ content: "a" });
    render(<VersionHistoryModal noteId={id} onClose={() => {}} />);
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe("L'historique n'a pas pu être lu : le stockage local de cet appareil est indisponible."),
    );
    expect(await listSnapshots(id)).toEqual([]);
    expect(await keepInHistory(id, "a")).toBe(false);
  });

  test.each([
    { name: "the user keeps the current text", answer: "Annuler", current: "à garder", restored: false, text: "à garder" },
    { name: "the user restores anyway", answer: "Restaurer quand même", current: "à garder", restored: true, text: "ancienne" },
  ])("restoring when the current text cannot be saved asks first: $name", async ({ answer, current, restored, text }) => {
    render(<DialogHost />);
    const id = createNote({ content: current });
    let result: Promise<boolean> | undefined;
    await act(async () => {
      result = restoreSnapshot(id, "ancienne");
    });
    const question = await screen.findByRole("dialog", { name: "Restaurer sans sauvegarde ?" });
    expect(question.textContent).toContain("ne pourra pas être récupéré");
    expect(getNoteContent(id)).toBe(current);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: answer }));
    });
    expect(await result).toBe(restored);
    expect(getNoteContent(id)).toBe(text);
  });

  test("a blank current text is replaced without a question: nothing is lost", async () => {
    render(<DialogHost />);
    const id = createNote({ content: "  " });
    expect(await restoreSnapshot(id, "ancienne")).toBe(true);
    expect(getNoteContent(id)).toBe("ancienne");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
