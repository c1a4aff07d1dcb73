// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, expect, test } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { setSyncError, setSyncStatus } from "../../sync/session";
import { unreachableError } from "../../sync/signIn";
import { socketRefusedError } from "../../sync/tokenRenewal";
import { SidebarHeader } from "./SidebarHeader";

afterEach(() => {
  cleanup();
  setSyncError(null);
  setSyncStatus("off");
});

const dotLabel = () => document.querySelector(".sync-dot")?.getAttribute("aria-label");

test("the sync dot's words follow the connection: offline while it tries again, stopped once nothing will", () => {
  render(<SidebarHeader query="" onQueryChange={() => {}} onOpenNote={() => {}} />);
  expect(dotLabel()).toBe("Sync désactivée");
  act(() => {
    setSyncError(unreachableError, { retries: true });
    setSyncStatus("disconnected");
  });
  expect(dotLabel()).toBe("Hors ligne (les modifications seront synchronisées)");
  // The server answers at last, then refuses the socket even with a new token: sync has stopped.
  act(() => {
    setSyncError(socketRefusedError);
    setSyncStatus("disconnected");
  });
  expect(dotLabel()).toBe("Synchronisation arrêtée — voir Réglages → Synchronisation");
  expect(document.querySelector(".sync-dot")?.getAttribute("title")).toBe("Synchronisation arrêtée — voir Réglages → Synchronisation");
  act(() => {
    setSyncError(null);
    setSyncStatus("connected");
  });
  expect(dotLabel()).toBe("Synchronisé");
});
