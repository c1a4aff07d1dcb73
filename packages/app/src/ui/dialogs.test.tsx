// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { DialogHost, alertDialog, confirmDialog, promptDialog } from "./dialogs";

afterEach(cleanup);

/** Watches a promise without awaiting it. */
function track<T>(p: Promise<T>) {
  const state: { done: boolean; value?: T } = { done: false };
  p.then((value) => Object.assign(state, { done: true, value }));
  return state;
}
const flush = () => act(async () => {});

describe("without a host", () => {
  test("every kind answers its cancel value at once", async () => {
    await expect(alertDialog({ title: "A" })).resolves.toBeUndefined();
    await expect(confirmDialog({ title: "B" })).resolves.toBe(false);
    await expect(promptDialog({ title: "C", defaultValue: "x" })).resolves.toBeNull();
  });
});

describe("with the host", () => {
  test("requests show one at a time, first in first out, later callers stay pending", async () => {
    render(<DialogHost />);
    let first!: ReturnType<typeof track<boolean>>;
    let second!: ReturnType<typeof track<boolean>>;
    let third!: ReturnType<typeof track<void>>;
    await act(async () => {
      first = track(confirmDialog({ title: "Premier" }));
      second = track(confirmDialog({ title: "Second", confirmLabel: "Supprimer" }));
      third = track(alertDialog({ title: "Troisième" }));
    });
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "Premier" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Valider" }));
    await flush();
    expect(first).toEqual({ done: true, value: true });
    expect(second.done).toBe(false);
    expect(screen.getByRole("dialog", { name: "Second" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Annuler" }));
    await flush();
    expect(second).toEqual({ done: true, value: false });
    const alert = screen.getByRole("alertdialog", { name: "Troisième" });
    expect(alert.querySelector(".dialog-actions")!.textContent).toBe("OK"); // no cancel button on an alert
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    await flush();
    expect(third.done).toBe(true);
    expect(document.querySelector(".modal-backdrop")).toBeNull();
  });

  test.each([
    { name: "Enter keeps the selected default", edit: null, key: "Enter", value: "Réunion" },
    { name: "Escape answers null", edit: null, key: "Escape", value: null },
    { name: "a cleared field answers the empty string", edit: "", key: "Enter", value: "" },
    { name: "the text is not trimmed", edit: "  deux mots ", key: "Enter", value: "  deux mots " },
  ])("prompt: $name", async ({ edit, key, value }) => {
    render(<DialogHost />);
    let answer!: ReturnType<typeof track<string | null>>;
    await act(async () => {
      answer = track(promptDialog({ title: "Renommer", defaultValue: "Réunion", placeholder: "Titre" }));
    });
    const input = screen.getByRole("textbox") as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, "Réunion".length]);
    expect(input.placeholder).toBe("Titre");
    if (edit !== null) fireEvent.change(input, { target: { value: edit } });
    if (key === "Enter") fireEvent.submit(input.form!);
    else fireEvent.keyDown(input, { key });
    await flush();
    expect(answer).toEqual({ done: true, value });
  });

  test.each([
    { danger: true, focused: "Annuler", submitClass: "danger-btn", enterAnswers: false },
    { danger: false, focused: "Valider", submitClass: "primary-btn", enterAnswers: true },
  ])("confirm with danger $danger focuses $focused", async ({ danger, focused, submitClass, enterAnswers }) => {
    render(<DialogHost />);
    let answer!: ReturnType<typeof track<boolean>>;
    await act(async () => {
      answer = track(confirmDialog({ title: "Supprimer ?", message: "Définitif.", danger }));
    });
    expect((document.activeElement as HTMLElement).textContent).toBe(focused);
    expect(screen.getByRole("button", { name: "Valider" }).className).toBe(submitClass);
    expect(screen.getByText("Définitif.").tagName).toBe("P");
    // Enter on a focused button activates that button.
    fireEvent.click(document.activeElement!);
    await flush();
    expect(answer).toEqual({ done: true, value: enterAnswers });
  });

  test("Escape inside the dialog does not reach window handlers", async () => {
    const seen: string[] = [];
    const onKey = (e: KeyboardEvent) => seen.push(e.key);
    window.addEventListener("keydown", onKey);
    try {
      render(<DialogHost />);
      let answer!: ReturnType<typeof track<boolean>>;
      await act(async () => {
        answer = track(confirmDialog({ title: "Quitter ?" }));
      });
      fireEvent.keyDown(document.activeElement!, { key: "Escape" });
      await flush();
      expect(answer).toEqual({ done: true, value: false });
      expect(seen).toEqual([]);
      fireEvent.keyDown(document.body, { key: "Escape" });
      expect(seen).toEqual(["Escape"]);
    } finally {
      window.removeEventListener("keydown", onKey);
    }
  });

  test("a press on the backdrop cancels; a press in the card released over the backdrop does not", async () => {
    render(<DialogHost />);
    let answer!: ReturnType<typeof track<boolean>>;
    await act(async () => {
      answer = track(confirmDialog({ title: "Continuer ?" }));
    });
    const backdrop = document.querySelector(".modal-backdrop")!;
    const card = document.querySelector(".dialog-card")!;
    fireEvent.mouseDown(card);
    fireEvent.mouseUp(backdrop);
    fireEvent.click(backdrop);
    await flush();
    expect(answer.done).toBe(false);
    fireEvent.mouseDown(backdrop, { button: 2 });
    await flush();
    expect(answer).toEqual({ done: true, value: false });
  });

  test("an unmounted host leaves later requests answered at once", async () => {
    const { unmount } = render(<DialogHost />);
    unmount();
    await expect(confirmDialog({ title: "X" })).resolves.toBe(false);
  });
});
