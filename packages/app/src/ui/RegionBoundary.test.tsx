// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useEffect, useState } from "react";
import { RegionBoundary, faultText, useRaiseFault } from "./RegionBoundary";

afterEach(cleanup);

let quiet: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  // React and the boundary log each caught fault; the test looks at what the page shows instead.
  quiet = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => quiet.mockRestore());

/** Throws while `failing.now` is set. */
const failing = { now: true };
function Fragile({ text = "Région vivante" }: { text?: string }) {
  if (failing.now) throw new Error("rendu cassé");
  return <p>{text}</p>;
}

/** A counter whose clicks still count when a neighbouring region has failed. */
function Counter() {
  const [n, setN] = useState(0);
  return (
    <button type="button" onClick={() => setN(n + 1)}>
      compte {n}
    </button>
  );
}

describe("RegionBoundary", () => {
  test("a region that throws shows the French message and its fault; the region beside it goes on", () => {
    failing.now = true;
    render(
      <>
        <RegionBoundary label="la barre latérale">
          <Fragile />
        </RegionBoundary>
        <RegionBoundary label="la note">
          <Counter />
        </RegionBoundary>
      </>,
    );
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("Une erreur est survenue dans la barre latérale.");
    expect(alert.textContent).toContain("rendu cassé");
    expect(screen.getByRole("button", { name: "Recharger" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "compte 0" }));
    expect(screen.getByRole("button", { name: "compte 1" })).toBeTruthy();
  });

  test("Recharger mounts the region anew, and a fault that is gone leaves the region working", () => {
    failing.now = true;
    render(
      <RegionBoundary label="le panneau de droite">
        <Fragile />
      </RegionBoundary>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Recharger" }));
    expect(screen.getByRole("alert").textContent).toContain("le panneau de droite"); // still failing: shown again
    failing.now = false;
    fireEvent.click(screen.getByRole("button", { name: "Recharger" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Région vivante")).toBeTruthy();
  });

  test("another note or view in the region starts it afresh, without the old fault", () => {
    failing.now = true;
    const { rerender } = render(
      <RegionBoundary label="la note" resetKey="a">
        <Fragile />
      </RegionBoundary>,
    );
    expect(screen.getByRole("alert")).toBeTruthy();
    failing.now = false;
    rerender(
      <RegionBoundary label="la note" resetKey="b">
        <Fragile text="Note B" />
      </RegionBoundary>,
    );
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Note B")).toBeTruthy();
  });

  test("an overlay's message offers to close it", () => {
    failing.now = true;
    const onClose = vi.fn();
    render(
      <RegionBoundary label="les réglages" className="region-overlay" onClose={onClose}>
        <Fragile />
      </RegionBoundary>,
    );
    expect(screen.getByRole("alert").className).toContain("region-overlay");
    fireEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test("a fault met outside rendering, handed on with useRaiseFault, is shown by the region", async () => {
    let raise: ((e: unknown) => void) | null = null;
    function Listener() {
      const raiseFault = useRaiseFault();
      useEffect(() => {
        raise = raiseFault;
      }, [raiseFault]);
      return <p>écoute</p>;
    }
    render(
      <RegionBoundary label="la note">
        <Listener />
      </RegionBoundary>,
    );
    expect(screen.getByText("écoute")).toBeTruthy();
    await act(async () => raise!(new TypeError("greffon en panne")));
    expect(screen.getByRole("alert").textContent).toContain("greffon en panne");
  });

  test.each([
    { error: new Error("court"), text: "court" },
    { error: "texte brut", text: "texte brut" },
    { error: new Error("x".repeat(400)), text: `${"x".repeat(300)}…` },
  ])("faultText($text)", ({ error, text }) => {
    expect(faultText(error)).toBe(text);
  });
});
