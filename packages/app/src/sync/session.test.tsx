// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { getSyncStatus, setSyncStatus, subscribeSyncStatus, useSyncStatus, type SyncStatus } from "./session";

afterEach(() => {
  cleanup();
  setSyncStatus("off");
});

test("listeners hear each status in order until they unsubscribe", () => {
  const heard: SyncStatus[] = [];
  const stop = subscribeSyncStatus((s) => heard.push(s));
  setSyncStatus("connecting");
  setSyncStatus("disconnected");
  // A repeated status still notifies: the error text shown beside it may have changed.
  setSyncStatus("disconnected");
  stop();
  setSyncStatus("connected");
  expect(heard).toEqual(["connecting", "disconnected", "disconnected"]);
  expect(getSyncStatus()).toBe("connected");
});

test("the hook re-renders on each status", () => {
  function Dot() {
    return <span>{useSyncStatus()}</span>;
  }
  const view = render(<Dot />);
  expect(view.container.textContent).toBe("off");
  act(() => setSyncStatus("connecting"));
  expect(view.container.textContent).toBe("connecting");
  act(() => setSyncStatus("connected"));
  expect(view.container.textContent).toBe("connected");
});
