// @vitest-environment jsdom
import "./testSupport";
import { StateEffect } from "@codemirror/state";
import { ViewPlugin, type EditorView } from "@codemirror/view";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { createNote, getNoteContent } from "../store";
import { RegionBoundary } from "../ui/RegionBoundary";
import { NoteEditor } from "./NoteEditor";

afterEach(cleanup);

/** A plugin that fails on the first update it sees, as a faulty decoration would. */
const faultyPlugin = ViewPlugin.define(() => ({
  update() {
    throw new Error("décoration en panne");
  },
}));

function Beside() {
  const [n, setN] = useState(0);
  return (
    <button type="button" onClick={() => setN(n + 1)}>
      à côté {n}
    </button>
  );
}

describe("editor faults", () => {
  test("a plugin fault shows the note region's French message with Recharger; the text and the rest stay", async () => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    const id = createNote({ title: "Fragile", content: "texte gardé" });
    let view: EditorView | null = null;
    render(
      <>
        <RegionBoundary label="la note">
          <NoteEditor noteId={id} onViewReady={(v) => (view = v ?? view)} />
        </RegionBoundary>
        <Beside />
      </>,
    );
    expect(view).not.toBeNull();
    await act(async () => {
      view!.dispatch({ effects: StateEffect.appendConfig.of(faultyPlugin) });
      view!.dispatch({ changes: { from: 0, insert: "x" } });
    });
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("Une erreur est survenue dans la note.");
    expect(alert.textContent).toContain("décoration en panne");
    fireEvent.click(screen.getByRole("button", { name: "à côté 0" }));
    expect(screen.getByRole("button", { name: "à côté 1" })).toBeTruthy();
    // The edit made before the fault is in the note; reloading the region brings the editor back on it.
    expect(getNoteContent(id)).toBe("xtexte gardé");
    fireEvent.click(screen.getByRole("button", { name: "Recharger" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(document.querySelector(".cm-content")?.textContent).toContain("xtexte gardé");
    quiet.mockRestore();
  });
});
