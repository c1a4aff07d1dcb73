// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { updatePrefs, usePrefs } from "./prefs";

afterEach(cleanup);

function ThemeLabel() {
  const prefs = usePrefs();
  return <span>{`${prefs.theme} ${prefs.fontSize}`}</span>;
}

test("usePrefs re-renders its component on every update", () => {
  render(<ThemeLabel />);
  expect(screen.getByText("system 16")).toBeTruthy();
  act(() => updatePrefs({ theme: "dark", fontSize: 18 }));
  expect(screen.getByText("dark 18")).toBeTruthy();
});
