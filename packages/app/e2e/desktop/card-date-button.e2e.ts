/**
 * The card dialog's calendar button in the real window (its own engine): our glyph stands whole inside the
 * button, no native date field shows beside it, a real click opens the engine's calendar under the button
 * and a day clicked there is written in the typed field, and a click whose calendar is refused puts the
 * focus in the typed field.
 */
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { ownDisplay, type OwnDisplay } from "../support/ownDisplay";
import { testLimitMs, until } from "../support/patience";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

vi.setConfig({ testTimeout: testLimitMs, hookTimeout: testLimitMs });

const shots = resolve(import.meta.dirname, "../../test-results/card-date-button");
// The pointer and the screen are this suite's own: on the suites' shared display another window could
// sit under the pointer or cover the calendar.
let screen: OwnDisplay;
const onScreen = () => ({ ...process.env, DISPLAY: screen.display });
const x = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: "utf8", env: onScreen() });
let app: DesktopApp;
beforeAll(async () => {
  screen = await ownDisplay();
  app = await launchDesktop({ env: { DISPLAY: screen.display } });
});
afterAll(async () => {
  await app?.close();
  screen?.stop();
});

/** Types into a React-controlled input as the user would and sends its form (as Enter does). */
function typeAndSend(selector: string, text: string): boolean {
  const input = document.querySelector<HTMLInputElement>(selector);
  if (!input) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  input.form?.requestSubmit();
  return !!input.form;
}

/** A board with one card, its dialog open (once; later calls find it open). */
async function cardDialog(): Promise<void> {
  if (await app.run(() => document.querySelectorAll(".kanban-card-editor .kanban-date-picker").length === 2)) return;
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
}

function mainWindow(): string {
  const ids = x("xdotool", "search", "--sync", "--onlyvisible", "--pid", String(app.pid), "--name", "^Tolvar Notes$").trim().split("\n");
  return ids[ids.length - 1];
}

/** What the window shows, as the X server has it (GTK's own popups drawn in it included), RGB by rows. */
interface Shot {
  width: number;
  height: number;
  rgb: Buffer;
}

function grab(id: string, keepAs?: string): Shot {
  const info = x("xwininfo", "-id", id);
  const size = (label: string) => Number(new RegExp(`${label}:\\s+(\\d+)`).exec(info)?.[1] ?? 0);
  const rgb = execFileSync("import", ["-window", id, "-depth", "8", "rgb:-"], { env: onScreen(), maxBuffer: 64 << 20 });
  if (keepAs) {
    mkdirSync(shots, { recursive: true });
    execFileSync("import", ["-window", id, join(shots, keepAs)], { env: onScreen() });
  }
  return { width: size("Width"), height: size("Height"), rgb };
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * What changed inside `area` between two shots: how many pixels, and where the newly shown selection
 * colour (the theme's strong blue, which marks the calendar's chosen day) lies.
 */
function changes(before: Shot, after: Shot, area: Box): { changed: number; marked: number; mark: Box | null } {
  let changed = 0;
  let marked = 0;
  let mark: Box | null = null;
  const blue = (s: Shot, i: number) => s.rgb[i + 2] > 180 && s.rgb[i + 2] - s.rgb[i] > 100 && s.rgb[i + 2] - s.rgb[i + 1] > 40;
  for (let py = Math.max(0, area.top); py < Math.min(after.height, area.bottom); py++) {
    for (let px = Math.max(0, area.left); px < Math.min(after.width, area.right); px++) {
      const i = (py * after.width + px) * 3;
      const diff = Math.abs(after.rgb[i] - before.rgb[i]) + Math.abs(after.rgb[i + 1] - before.rgb[i + 1]) + Math.abs(after.rgb[i + 2] - before.rgb[i + 2]);
      if (diff > 60) changed++;
      if (!blue(after, i) || blue(before, i)) continue;
      marked++;
      mark = mark
        ? { left: Math.min(mark.left, px), top: Math.min(mark.top, py), right: Math.max(mark.right, px), bottom: Math.max(mark.bottom, py) }
        : { left: px, top: py, right: px, bottom: py };
    }
  }
  return { changed, marked, mark };
}

const today = () => {
  const d = new Date();
  return `${String(d.getDate()).padStart(2, "0")}/${String(d.getMonth() + 1).padStart(2, "0")}/${d.getFullYear()}`;
};

describe("the card's calendar button in the window", () => {
  it("shows our glyph whole, no native date field, and still answers a click", async () => {
    await cardDialog();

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
    // the focus. The refusal is made certain here: whether a script's click carries a user activation
    // depends on what came just before it (a real click leaves one behind for a while).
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

  it("opens the engine's calendar under a real click, and the day clicked there is the field's date", async () => {
    await cardDialog();
    const main = mainWindow();
    // The button as laid out in the window (the web view fills it, so page pixels are window pixels).
    const button = await app.run(() => {
      const r = document.querySelectorAll<HTMLElement>(".kanban-card-editor .kanban-date-picker")[0].getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), bottom: Math.round(r.bottom) };
    });
    expect(await app.run(() => document.querySelector<HTMLInputElement>("#card-date-start")?.value)).toBe("");
    x("xdotool", "mousemove", "--window", main, "5", "5");
    const before = grab(main);
    x("xdotool", "mousemove", "--window", main, String(button.x), String(button.y));
    x("xdotool", "click", "1");

    // What the user sees: a calendar under the button, today's day marked in it.
    const under: Box = { left: button.x - 200, top: button.bottom + 2, right: button.x + 200, bottom: button.bottom + 320 };
    let seen = changes(before, before, under);
    await until(
      "a calendar under the button",
      () => {
        seen = changes(before, grab(main), under);
        return seen.changed > 3000 && seen.marked > 100;
      },
      { intervalMs: 300 },
    ).catch((e: Error) => {
      grab(main, "no-calendar.png");
      throw new Error(`${e.message}; under the button: ${JSON.stringify(seen)}`);
    });
    grab(main, "calendar-open.png");
    const mark = seen.mark!;
    // One day cell is marked, not a whole row or the page's accent somewhere else.
    expect(mark.right - mark.left).toBeLessThan(60);
    expect(mark.bottom - mark.top).toBeLessThan(40);
    // The calendar opened, so the fallback did not run: the typed field did not take the focus.
    expect(await app.run(() => document.activeElement?.id ?? "")).not.toBe("card-date-start");

    x("xdotool", "mousemove", "--window", main, String((mark.left + mark.right) >> 1), String((mark.top + mark.bottom) >> 1));
    x("xdotool", "click", "1");
    await app.waitFor(() => document.querySelector<HTMLInputElement>("#card-date-start")?.value !== "");
    grab(main, "day-picked.png");
    expect(await app.run(() => document.querySelector<HTMLInputElement>("#card-date-start")!.value)).toBe(today());
    expect(await app.run(() => document.querySelector(".kanban-card-editor .kanban-date-error")?.textContent ?? "")).toBe("");
  });
});
