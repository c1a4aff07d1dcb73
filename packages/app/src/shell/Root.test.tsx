// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { useLayoutEffect } from "react";
import { afterEach, expect, test, vi } from "vitest";

// The frame's own parts stand in for the app: what matters is when the frame says it is laid out.
const order = vi.hoisted(() => [] as string[]);
vi.mock("./App", () => ({
  App: () => {
    useLayoutEffect(() => void order.push(`rows ${document.querySelectorAll(".row").length}`));
    return (
      <ul>
        <li className="row">Aperçu</li>
      </ul>
    );
  },
}));
vi.mock("../ui/platform", async (original) => ({ ...(await original<object>()), isDesktop: true, isWeb: false }));

afterEach(cleanup);

test("the frame says it is laid out once, after its first commit put the app's rows in the document", async () => {
  const { Root } = await import("./Root");
  const laidOut = vi.fn(() => void order.push(`laid out, rows ${document.querySelectorAll(".row").length}`));
  const view = render(<Root onFirstLayout={laidOut} />);
  view.rerender(<Root onFirstLayout={laidOut} />);
  expect(order).toEqual(["rows 1", "laid out, rows 1", "rows 1"]);
  expect(laidOut).toHaveBeenCalledTimes(1);
});
