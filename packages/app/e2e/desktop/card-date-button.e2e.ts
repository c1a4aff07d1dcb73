/**
 * The card dialog's calendar button in the real window (its own engine): our glyph stands whole inside the
 * button, no native date field shows beside it, and a click that cannot open a calendar puts the focus in
 * the typed field.
 */
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { testLimitMs } from "../support/patience";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

vi.setConfig({ testTimeout: testLimitMs, hookTimeout: testLimitMs });

const shots = resolve(import.meta.dirname, "../../test-results/card-date-button");
let app: DesktopApp;
beforeAll(async () => {
  app = await launchDesktop();
});
afterAll(async () => app?.close());

/** Types into a React-controlled input as the user would and sends its form (as Enter does). */
function typeAndSend(selector: string, text: string): boolean {
  const input = document.querySelector<HTMLInputElement>(selector);
  if (!input) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  input.form?.requestSubmit();
  return !!input.form;
}

describe("the card's calendar button in the window", () => {
  it("shows our glyph whole, no native date field, and still answers a click", async () => {
    await app.waitFor(() => document.querySelector('.rail-btn[aria-label="Tableaux Kanban"]') !== null);
    await app.run(() => (document.querySelector('.rail-btn[aria-label="Tableaux Kanban"]') as HTMLElement).click());
    await app.waitFor(() => Array.from(document.querySelectorAll("button")).some((b) => b.textContent?.trim() === "Créer un tableau"));
    await app.run(() => Array.from(document.querySelectorAll("button")).find((b) => b.textContent?.trim() === "Créer un tableau")!.click());
    await app.waitFor(() => document.querySelector(".dialog-card input") !== null);
    await app.run(() => {
      const input = document.querySelector<HTMLInputElement>(".dialog-card input")!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "Calendrier");
      input.dispatchEvent(new Event("input", { bubbles: true }));
      document.querySelector<HTMLButtonElement>(".dialog-card button[type=submit]")!.click();
    });
    await app.waitFor(() => document.querySelector(".kanban-column .kanban-add-btn") !== null);
    await app.run(() => document.querySelector<HTMLElement>(".kanban-column .kanban-add-btn")!.click());
    await app.waitFor(() => document.querySelector(".kanban-column .kanban-add-card input") !== null);
    expect(await app.run(typeAndSend, ".kanban-column .kanban-add-card input", "Carte datée")).toBe(true);
    await app.waitFor(() => document.querySelector(".kanban-card .kanban-card-title") !== null);
    await app.run(() => document.querySelector<HTMLElement>(".kanban-card .kanban-card-title")!.click());
    await app.waitFor(() => document.querySelectorAll(".kanban-card-editor .kanban-date-picker").length === 2);
    await app.run(() => document.fonts.ready.then(() => true));

    const look = await app.run(() =>
      Array.from(document.querySelectorAll<HTMLElement>(".kanban-card-editor .kanban-date-picker"), (button) => {
        const box = button.getBoundingClientRect();
        const glyph = button.querySelector("svg")?.getBoundingClientRect();
        const inside = !!glyph && glyph.width > 0 && glyph.left >= box.left && glyph.right <= box.right && glyph.top >= box.top && glyph.bottom <= box.bottom;
        // Any date input a user could see (its own field text is what showed as a clipped "12").
        const seen = Array.from(button.parentElement!.querySelectorAll<HTMLInputElement>('input[type="date"]')).filter((d) => {
          const r = d.getBoundingClientRect();
          return getComputedStyle(d).opacity !== "0" && r.width > 1 && r.height > 1;
        }).length;
        return { tag: button.tagName, text: button.textContent, inside, seen, width: Math.round(box.width), height: Math.round(box.height) };
      }),
    );
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, "card-dialog.png"), await app.screenshot());
    for (const one of look) {
      expect(one).toMatchObject({ tag: "BUTTON", text: "", inside: true, seen: 0 });
      expect(one.width).toBeGreaterThan(10);
    }

    // Where the page refuses its calendar, the click must still do something visible: the typed field takes
    // the focus. The refusal is made certain here: whether a script's click still carries the activation of
    // the test's earlier real clicks depends on how long they took.
    const focused = await app.run(() => {
      const proto = HTMLInputElement.prototype;
      const own = Object.getOwnPropertyDescriptor(proto, "showPicker");
      proto.showPicker = () => {
        throw new DOMException("refusé", "NotAllowedError");
      };
      try {
        document.querySelectorAll<HTMLElement>(".kanban-card-editor .kanban-date-picker")[1].click();
      } finally {
        if (own) Object.defineProperty(proto, "showPicker", own);
        else delete (proto as { showPicker?: unknown }).showPicker;
      }
      return document.activeElement?.getAttribute("placeholder") ?? document.activeElement?.tagName ?? "";
    });
    expect(focused).toBe("jj/mm/aaaa");
  });
});
