// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { foldAfterMs, MirrorNotices } from "./MirrorNotices";
import { createNoticeBoard } from "./notices";

const open = () => [...document.querySelectorAll(".mirror-notice-list:not([hidden]) .mirror-notice-text")].map((e) => e.textContent);
const summary = () => document.querySelector(".mirror-notice-summary")?.textContent ?? null;

describe("the mirror's notices", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("fold into one line a while after they come, and open again on demand or with a new one", () => {
    const board = createNoticeBoard();
    render(<MirrorNotices board={board} />);
    act(() => board.add([{ key: "a", text: "Premier avis" }, { key: "b", text: "Second avis" }]));
    expect(open()).toEqual(["Premier avis", "Second avis"]);
    expect(summary()).toBeNull();

    act(() => vi.advanceTimersByTime(foldAfterMs));
    expect(open()).toEqual([]);
    expect(summary()).toBe("Dossier Markdown : 2 avis");

    fireEvent.click(screen.getByRole("button", { name: "Afficher" }));
    expect(open()).toEqual(["Premier avis", "Second avis"]);
    act(() => vi.advanceTimersByTime(foldAfterMs * 2));
    expect(open()).toEqual(["Premier avis", "Second avis"]); // opened by the user: stays open

    act(() => board.add([{ key: "c", text: "Troisième avis" }]));
    act(() => vi.advanceTimersByTime(foldAfterMs));
    expect(summary()).toBe("Dossier Markdown : 3 avis");
    act(() => board.add([{ key: "d", text: "Quatrième avis" }]));
    expect(summary()).toBeNull();
    expect(open()).toEqual(["Second avis", "Troisième avis", "Quatrième avis", "Et 1 autre avis."]);
  });

  it("are all closed from the folded line, and a cleared condition leaves the count", () => {
    const board = createNoticeBoard();
    render(<MirrorNotices board={board} />);
    act(() => board.add([{ key: "stalled", text: "Plus synchronisé" }, { key: "file", text: "Fichier illisible" }]));
    act(() => vi.advanceTimersByTime(foldAfterMs));
    act(() => board.keepOnly(new Set(["file"])));
    act(() => vi.advanceTimersByTime(foldAfterMs));
    expect(summary()).toBe("Dossier Markdown : 1 avis");
    fireEvent.click(screen.getByRole("button", { name: "Tout fermer" }));
    expect(board.current()).toEqual([]);
    expect(document.querySelector(".mirror-notices")).toBeNull();
  });
});
