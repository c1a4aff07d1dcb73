// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import {
  getSyncStatus, isSyncHalted, setSyncError, setSyncStatus, subscribeSyncStatus, useSyncStatus, type SyncStatus,
} from "./session";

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

test.each([
  ["a refusal", "disconnected", "Identifiants incorrects.", false, true],
  ["a server away, tried again", "disconnected", "Serveur injoignable.", true, false],
  ["the provider reconnecting", "disconnected", null, false, false],
  ["connected after an error", "connected", "Identifiants incorrects.", false, false],
] as const)("%s: halted is %s", (_what, status, error, retries, halted) => {
  setSyncError(error, { retries });
  setSyncStatus(status);
  expect(isSyncHalted()).toBe(halted);
});

test("the hook re-renders on a repeated status, so words read beside it follow the error", () => {
  function Line() {
    const status = useSyncStatus();
    return <span>{`${status} ${isSyncHalted()}`}</span>;
  }
  setSyncError(null);
  setSyncStatus("disconnected");
  const view = render(<Line />);
  expect(view.container.textContent).toBe("disconnected false");
  act(() => {
    setSyncError("Compte suspendu.");
    setSyncStatus("disconnected");
  });
  expect(view.container.textContent).toBe("disconnected true");
});
