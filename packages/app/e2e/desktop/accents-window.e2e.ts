/**
 * Accented capitals in the real window's one-line boxes (its own engine and faces): the ink of "É",
 * "À" and "Ç" stands inside every box that clips the sidebar row, the note tab, the title field, the
 * palette row and the two search fields.
 */
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { inkOverhang, type Overhang } from "../support/inkOverhang";
import { testLimitMs } from "../support/patience";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

vi.setConfig({ testTimeout: testLimitMs, hookTimeout: testLimitMs });

const title = "Étude À faire Ça";
const shots = resolve(import.meta.dirname, "../../test-results/accents");
const rows = ".tree-item, .note-tab, .palette-row";
let app: DesktopApp;
beforeAll(async () => {
  app = await launchDesktop();
});
afterAll(async () => app?.close());

describe("accented capitals in the window", () => {
  it("are whole in the sidebar row, the note tab, the title field and the palette row", async () => {
    await app.waitFor(() => document.querySelector('.sidebar [aria-label="Nouvelle note"]') !== null);
    await app.run(() => (document.querySelector('.sidebar [aria-label="Nouvelle note"]') as HTMLElement).click());
    await app.waitFor(() => document.querySelector<HTMLInputElement>(".note-title") !== null && document.querySelector(".cm-content") !== null);
    // Typed into the title as a user would (the field writes each change).
    await app.run((t: string) => {
      const input = document.querySelector<HTMLInputElement>(".note-title")!;
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      set.call(input, t);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    }, title);
    await app.waitFor(() => document.querySelector(".note-tab.active")?.getAttribute("title") === "Étude À faire Ça");
    await app.run(() => document.fonts.ready.then(() => true));
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, "window-note.png"), await app.screenshot());
    const row = `.sidebar .tree-item.note[title="${title}"]`;
    const found: Overhang[] = [];
    for (const selector of [`${row} .tree-name`, ".note-tab.active .note-tab-title", ".note-title"]) found.push(await app.run(inkOverhang, { selector, text: title, rows }));

    await app.run(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true })));
    await app.waitFor(() => document.querySelector('.palette[role="dialog"] input') !== null);
    await app.run(() => {
      const input = document.querySelector<HTMLInputElement>('.palette[role="dialog"] input')!;
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      set.call(input, "Étude");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await app.waitFor(() => [...document.querySelectorAll(".palette-row .palette-label")].some((l) => l.textContent === "Étude À faire Ça"));
    await app.run(() => [...document.querySelectorAll(".palette-row .palette-label")].find((l) => l.textContent === "Étude À faire Ça")!.setAttribute("data-measured", ""));
    found.push(await app.run(inkOverhang, { selector: ".palette-label[data-measured]", text: title, rows }));
    found.push(await app.run(inkOverhang, { selector: '.palette[role="dialog"] input', text: "Étude", rows }));
    await app.run(() => document.querySelector('.palette[role="dialog"] input')!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    await app.waitFor(() => document.querySelector('.palette[role="dialog"]') === null);
    await app.run(() => {
      const input = document.querySelector<HTMLInputElement>(".sidebar .search-box input")!;
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      set.call(input, "Étude");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    found.push(await app.run(inkOverhang, { selector: ".sidebar .search-box input", text: "Étude", rows }));
    writeFileSync(join(shots, "window-palette.png"), await app.screenshot());
    expect(found).toEqual(found.map((f) => ({ where: f.where, above: 0, below: 0 })));
  });
});
