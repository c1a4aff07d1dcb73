// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";

// The sidebar fails on every render: the regions around it must go on.
vi.mock("./sidebar/Sidebar", () => ({
  Sidebar: () => {
    throw new Error("liste cassée");
  },
}));

afterEach(cleanup);

describe("a region of the frame that fails", () => {
  test("the sidebar's fault is shown in its place, and the rail, the views and the overlays still work", async () => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    const { App } = await import("./App");
    render(<App />);
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("Une erreur est survenue dans la barre latérale.");
    expect(alert.textContent).toContain("liste cassée");
    expect(screen.getByRole("button", { name: "Recharger" })).toBeTruthy();
    // The rest of the frame is still there and answers: the rail switches to the notes layout, whose
    // tab strip shows, and Mod+K opens the palette over it.
    fireEvent.click(screen.getByRole("button", { name: "Notes" }));
    await waitFor(() => expect(document.querySelector(".note-tabs")).not.toBeNull());
    fireEvent.keyDown(window, { key: "k", ctrlKey: true });
    await waitFor(() => expect(document.querySelector(".palette")).not.toBeNull());
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    quiet.mockRestore();
  });
});
