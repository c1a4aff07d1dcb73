// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Component, type ReactNode } from "react";
import { lazyPart } from "./lazyPart";

afterEach(cleanup);

function Greeting({ name }: { name: string }) {
  return <p>Bonjour {name}</p>;
}

/** A load the test settles by hand. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

class Catch extends Component<{ children: ReactNode }, { caught: string | null }> {
  state = { caught: null as string | null };
  static getDerivedStateFromError(e: Error) {
    return { caught: e.message };
  }
  render() {
    return this.state.caught ? <p>attrapé : {this.state.caught}</p> : this.props.children;
  }
}

describe("lazyPart", () => {
  test("shows the placeholder until the code has loaded, then the part with its props", async () => {
    const load = deferred<typeof Greeting>();
    const Part = lazyPart(() => load.promise);
    render(<Part name="Léa" />);
    expect(screen.getByRole("status").textContent).toBe("Chargement…");
    await act(async () => load.resolve(Greeting));
    expect(screen.getByText("Bonjour Léa")).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
  });

  test("a failed load says so in French; the retry loads the code again and shows the part", async () => {
    const loads = [deferred<typeof Greeting>(), deferred<typeof Greeting>()];
    let calls = 0;
    const Part = lazyPart(() => loads[calls++].promise);
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Part name="Léa" />);
    await act(async () => loads[0].reject(new TypeError("Importing a module script failed.")));
    expect(screen.getByRole("alert").textContent).toContain("Impossible de charger cette partie de l'application.");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Réessayer" })));
    expect(calls).toBe(2);
    expect(screen.getByRole("status").textContent).toBe("Chargement…");
    await act(async () => loads[1].resolve(Greeting));
    expect(screen.getByText("Bonjour Léa")).toBeTruthy();
    quiet.mockRestore();
  });

  test("a fault of the loaded part itself is not reported as a failed load", async () => {
    function Broken(): ReactNode {
      throw new Error("panne du composant");
    }
    const Part = lazyPart(async () => Broken);
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    await act(async () => {
      render(
        <Catch>
          <Part />
        </Catch>,
      );
    });
    expect(screen.getByText("attrapé : panne du composant")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    quiet.mockRestore();
  });
});

describe("lazyPart preload", () => {
  test("starts the load before the first draw, once however often it is asked", async () => {
    const load = vi.fn(async () => Greeting);
    const Part = lazyPart(load);
    Part.preload();
    Part.preload();
    expect(load).toHaveBeenCalledTimes(1);
    await act(async () => {
      render(<Part name="Léa" />);
    });
    expect(screen.getByText("Bonjour Léa")).toBeTruthy();
  });

  test("a failed preload leaves the part to load again when it is drawn", async () => {
    let calls = 0;
    const Part = lazyPart(async () => {
      calls++;
      if (calls === 1) throw new TypeError("Importing a module script failed.");
      return Greeting;
    });
    Part.preload();
    await act(async () => {
      render(<Part name="Léa" />);
    });
    expect(calls).toBe(2);
    expect(screen.getByText("Bonjour Léa")).toBeTruthy();
  });
});
