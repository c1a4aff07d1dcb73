// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { keepRecordsPreview, workspacePersistence, writeRecordsPreview } from "../../store";
import { PreviewFailureNotice } from "./PreviewFailureNotice";

const full = () => {
  throw new DOMException("full", "QuotaExceededError");
};

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

test("the sidebar tells that the next start's list could not be stored, until closed or stored again", async () => {
  const stop = keepRecordsPreview();
  await workspacePersistence.whenSynced;
  const { container, getByRole } = render(<PreviewFailureNotice />);
  expect(container.textContent).toBe("");

  vi.spyOn(console, "warn").mockImplementation(() => {});
  const refuse = vi.spyOn(Storage.prototype, "setItem").mockImplementation(full);
  act(writeRecordsPreview);
  expect(getByRole("status").textContent).toContain("l'espace de stockage de la page est plein");
  fireEvent.click(getByRole("button", { name: "Fermer" }));
  expect(container.textContent).toBe("");

  refuse.mockRestore();
  act(writeRecordsPreview);
  expect(container.textContent).toBe("");
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(full);
  act(writeRecordsPreview); // failing again after a stored copy: told again
  expect(getByRole("status").textContent).toContain("L'aperçu de la liste des notes n'a pas pu être enregistré");
  stop();
});
