// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { CardDateField } from "./CardDateField";
import { frenchDate, orderedDates, parseFrenchDate } from "./dateEntry";

afterEach(cleanup);

describe("typed card dates", () => {
  test.each([
    ["05/03/2026", "2026-03-05"],
    ["5/3/2026", "2026-03-05"],
    ["5.3.26", "2026-03-05"],
    ["05-03-2026", "2026-03-05"],
    [" 29/02/2028 ", "2028-02-29"],
    ["2026-03-05", "2026-03-05"],
    ["", ""],
  ])("%j reads as %j", (typed, iso) => {
    expect(parseFrenchDate(typed)).toEqual({ ok: true, iso });
  });

  test.each(["31/02/2026", "29/02/2027", "13/13/2026", "00/01/2026", "demain", "05/03", "2026-02-30", "1/1/999"])("%j is refused with a French message", (typed) => {
    const entry = parseFrenchDate(typed);
    expect(entry.ok).toBe(false);
    expect(entry.ok ? "" : entry.message).toBe(`« ${typed.trim()} » n'est pas une date. Écrivez-la jj/mm/aaaa, par exemple 05/03/2026.`);
  });

  test.each([
    ["start", "2026-03-06", "2026-03-05", "Le début ne peut pas suivre l'échéance (05/03/2026)."],
    ["due", "2026-03-04", "2026-03-05", "L'échéance ne peut pas précéder le début (05/03/2026)."],
    ["due", "2026-03-05", "2026-03-05", null],
    ["start", "2026-03-01", "", null],
  ] as const)("%s %s against %s", (field, iso, other, message) => {
    expect(orderedDates(field, iso, other)).toBe(message);
  });

  test("shown in the French order", () => {
    expect([frenchDate("2026-03-05"), frenchDate("")]).toEqual(["05/03/2026", ""]);
  });
});

describe("the card's date field", () => {
  function mount(value = "2026-03-05", other = "") {
    const onWrite = vi.fn();
    const view = render(<CardDateField label="Échéance" field="due" value={value} other={other} onWrite={onWrite} />);
    return { onWrite, field: screen.getByPlaceholderText("jj/mm/aaaa") as HTMLInputElement, view };
  }

  test("a typed date is written on Enter and when the field is left", () => {
    const { onWrite, field } = mount();
    expect(field.value).toBe("05/03/2026");
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "7/4/26" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onWrite).toHaveBeenLastCalledWith("2026-04-07");
    fireEvent.change(field, { target: { value: "08/04/2026" } });
    fireEvent.blur(field);
    expect(onWrite).toHaveBeenLastCalledWith("2026-04-08");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("a text that is not a date keeps the typed text, shows why, and writes nothing", () => {
    const { onWrite, field } = mount();
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "31/02/2026" } });
    fireEvent.blur(field);
    expect(onWrite).not.toHaveBeenCalled();
    expect(field.value).toBe("31/02/2026");
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByRole("alert").textContent).toBe("« 31/02/2026 » n'est pas une date. Écrivez-la jj/mm/aaaa, par exemple 05/03/2026.");
  });

  test("a due date before the start is refused; emptying the field clears the date", () => {
    const { onWrite, field } = mount("2026-03-05", "2026-03-01");
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "28/02/2026" } });
    fireEvent.blur(field);
    expect(onWrite).not.toHaveBeenCalled();
    expect(screen.getByRole("alert").textContent).toBe("L'échéance ne peut pas précéder le début (01/03/2026).");
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.blur(field);
    expect(onWrite).toHaveBeenLastCalledWith("");
  });

  test("a date changed elsewhere shows unless the field is being typed in", () => {
    const { field, view, onWrite } = mount();
    view.rerender(<CardDateField label="Échéance" field="due" value="2026-05-01" other="" onWrite={onWrite} />);
    expect(field.value).toBe("01/05/2026");
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "02/05" } });
    view.rerender(<CardDateField label="Échéance" field="due" value="2026-06-01" other="" onWrite={onWrite} />);
    expect(field.value).toBe("02/05");
  });
});

describe("the card's calendar button", () => {
  function mount(value = "2026-03-05", other = "") {
    const onWrite = vi.fn();
    const view = render(<CardDateField label="Échéance" field="due" value={value} other={other} onWrite={onWrite} />);
    const button = screen.getByRole("button", { name: "Choisir la date : échéance" });
    const picker = view.container.querySelector('input[type="date"]') as HTMLInputElement;
    const field = screen.getByPlaceholderText("jj/mm/aaaa") as HTMLInputElement;
    return { onWrite, button, picker, field };
  }

  test("is a real button drawn by us, with no date text of its own", () => {
    const { button, picker } = mount();
    expect(button.tagName).toBe("BUTTON");
    expect(button.getAttribute("type")).toBe("button");
    expect(button.getAttribute("title")).toBe("Choisir dans le calendrier");
    expect(button.textContent).toBe("");
    expect(button.querySelector("svg")).not.toBeNull();
    // The native input only lends its calendar: out of the Tab order and of the accessibility tree.
    expect(picker.classList.contains("kanban-date-picker")).toBe(false);
    expect(picker.tabIndex).toBe(-1);
    expect(picker.getAttribute("aria-hidden")).toBe("true");
  });

  test("opens the calendar where the page offers one", () => {
    const { button, picker, field } = mount();
    const showPicker = vi.fn();
    Object.defineProperty(picker, "showPicker", { value: showPicker, configurable: true });
    fireEvent.click(button);
    expect(showPicker).toHaveBeenCalledTimes(1);
    expect(document.activeElement).not.toBe(field);
  });

  test.each([
    ["has no calendar to open", undefined],
    ["refuses to open it", () => { throw new DOMException("refusé", "NotAllowedError"); }],
  ])("still answers the click when the page %s: the typed field takes the focus", (_case, showPicker) => {
    const { button, picker, field } = mount();
    Object.defineProperty(picker, "showPicker", { value: showPicker, configurable: true });
    fireEvent.click(button);
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "05/03/2026".length]);
  });

  test("a date picked in the calendar is written and shown in the typed field", () => {
    const { onWrite, picker, field } = mount();
    fireEvent.change(picker, { target: { value: "2026-04-09" } });
    expect(onWrite).toHaveBeenLastCalledWith("2026-04-09");
    expect(field.value).toBe("09/04/2026");
  });

  test("a picked due date before the start is refused with the French message", () => {
    const { onWrite, picker } = mount("2026-03-05", "2026-03-01");
    fireEvent.change(picker, { target: { value: "2026-02-20" } });
    expect(onWrite).not.toHaveBeenCalled();
    expect(screen.getByRole("alert").textContent).toBe("L'échéance ne peut pas précéder le début (01/03/2026).");
  });
});
