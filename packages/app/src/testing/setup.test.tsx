// @vitest-environment jsdom
import { getConfig } from "@testing-library/dom";
import { render, screen, waitFor } from "@testing-library/react";
import { useEffect, useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { unitWaitLimitMs } from "./patience";
import { withSuiteBound } from "./setup";

// Longer than every library's own default (one second), far shorter than the suite's bound.
const slowerThanDefaults = 1_600;

function Late({ text }: { text: string }) {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const t = setTimeout(() => setShown(true), slowerThanDefaults);
    return () => clearTimeout(t);
  }, []);
  return <p>{shown ? text : "…"}</p>;
}

describe("unit-test waits", () => {
  it("give every library wait the suite's bound unless the caller chose one", () => {
    expect(getConfig().asyncUtilTimeout).toBe(unitWaitLimitMs);
    const cases: [Parameters<typeof withSuiteBound>[0], { timeout?: number; interval?: number }][] = [
      [undefined, { timeout: unitWaitLimitMs }],
      [{ interval: 20 }, { timeout: unitWaitLimitMs, interval: 20 }],
      [{ timeout: 500 }, { timeout: 500 }],
      [250, { timeout: 250 }],
    ];
    for (const [given, expected] of cases) expect(withSuiteBound(given)).toEqual(expected);
  });

  it("outlast the one-second defaults of waitFor, findBy*, vi.waitFor and expect.poll", async () => {
    render(<Late text="prêt" />);
    expect((await screen.findByText("prêt")).tagName).toBe("P");
    const since = Date.now();
    const later = () => Date.now() - since >= slowerThanDefaults;
    await waitFor(() => expect(later()).toBe(true));
    const again = Date.now();
    await vi.waitFor(() => expect(Date.now() - again).toBeGreaterThanOrEqual(slowerThanDefaults));
    const last = Date.now();
    await vi.waitUntil(() => Date.now() - last >= slowerThanDefaults);
    const polled = Date.now();
    await expect.poll(() => Date.now() - polled >= slowerThanDefaults).toBe(true);
  });
});
