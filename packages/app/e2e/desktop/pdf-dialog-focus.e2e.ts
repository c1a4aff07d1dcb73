/**
 * Typing goes on where it was once the PDF save dialog closes, in the real window with real key presses:
 * the export is started from the palette by keys, the system's dialog is answered (saved, then
 * cancelled), and the next keys land in the note at the caret it had, with no help from the test to put
 * the keyboard back.
 */
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { ownDisplay, type OwnDisplay } from "../support/ownDisplay";
import { testLimitMs, until } from "../support/patience";
import { launchDesktop, type DesktopApp } from "../support/webdriver";
import { xWindows, type XWindows } from "../support/xWindows";

vi.setConfig({ testTimeout: testLimitMs, hookTimeout: testLimitMs });

// The window, its dialogs and the key presses on a display of their own: on the suites' shared one
// another suite's window can take the keyboard between a focus and the key that follows it.
let screen: OwnDisplay;
const onScreen = () => ({ ...process.env, DISPLAY: screen.display });
const x = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: "utf8", env: onScreen() });

let app: DesktopApp;
let windows: XWindows;
beforeAll(async () => {
  screen = await ownDisplay();
  app = await launchDesktop({ env: { DISPLAY: screen.display } });
  windows = xWindows(() => app.pid, onScreen());
});
afterAll(async () => {
  await app?.close();
  screen?.stop();
});

function mainWindow(): string {
  const ids = x("xdotool", "search", "--sync", "--onlyvisible", "--pid", String(app.pid), "--name", "^Tolvar Notes$").trim().split("\n");
  return ids[ids.length - 1];
}

const keyboardAt = () => x("xdotool", "getwindowfocus").trim();

/** Real key presses to whichever window holds the keyboard now: the test does not choose it. */
const keys = (...names: string[]) => x("xdotool", "key", "--clearmodifiers", "--delay", "60", ...names);
const typed = (text: string) => x("xdotool", "type", "--delay", "60", text);

const noteText = () => app.run(() => document.querySelector(".cm-content")?.textContent ?? "");

/** The save dialog: a dialog window of the program that was not there before. */
async function saveDialog(before: Map<string, number>): Promise<string> {
  return until("the save dialog", () => [...windows.shown()].find(([id, area]) => !before.has(id) && area >= 300 * 200 && windows.isDialog(id))?.[0]);
}

/** Opens the palette by keys and runs the PDF export of the open note from it. */
async function exportFromPalette(): Promise<Map<string, number>> {
  const before = windows.shown();
  keys("ctrl+k");
  await app.waitFor(() => document.activeElement?.getAttribute("aria-label") === "Palette de commandes");
  typed("en PDF");
  await app.waitFor(() => document.querySelector(".palette-row.selected")?.textContent?.includes("Exporter la note courante en PDF") === true);
  keys("Return");
  return before;
}

describe("the keyboard after the PDF save dialog", () => {
  it("types into the note at its caret once the dialog saved, and once it was cancelled", async () => {
    await app.waitFor(() => document.querySelector('.sidebar [aria-label="Nouvelle note"]') !== null);
    await app.run(() => (document.querySelector('.sidebar [aria-label="Nouvelle note"]') as HTMLElement).click());
    await app.waitFor(() => document.querySelector(".cm-content") !== null && document.activeElement?.classList.contains("cm-content") === true);
    const main = mainWindow();
    // The only help the test gives: the window starts with the keyboard, as a window the user clicked.
    await until("the window to hold the keyboard", () => {
      x("xdotool", "windowfocus", "--sync", main);
      return keyboardAt() === main;
    });
    typed("Avant Apres");
    await until("the first keys in the note", async () => (await noteText()).includes("Avant Apres"));
    keys("Left", "Left", "Left", "Left", "Left"); // the caret before "Apres"

    const folder = join(app.home, "export");
    mkdirSync(folder, { recursive: true });
    const answers: [string, string | null][] = [
      ["saved", join(folder, "note.pdf")],
      ["cancelled", null],
    ];
    let expected = await noteText(); // the new note's text with the typed line in it
    for (const [how, path] of answers) {
      const dialog = await saveDialog(await exportFromPalette());
      // Answering the dialog is the user's part: it takes the keyboard as the user clicks into it.
      await until(`the dialog (${how}) to hold the keyboard`, () => {
        x("xdotool", "windowfocus", "--sync", dialog);
        return keyboardAt() === dialog;
      });
      if (path) {
        keys("ctrl+a");
        typed(path);
        keys("Return");
        await until("the PDF", () => existsSync(path) && readFileSync(path).subarray(0, 5).toString("latin1") === "%PDF-");
      } else {
        keys("Escape");
      }
      await until(`the dialog (${how}) to close`, () => !windows.shown().has(dialog));
      await app.waitFor(() => document.querySelector(".pdf-export-status") === null);
      // Nothing puts the keyboard back but the program itself.
      await until(`the window to hold the keyboard again (${how})`, () => keyboardAt() === main);
      const word = how === "saved" ? "Un" : "Deux";
      typed(`${word} `);
      expected = expected.replace("Apres", `${word} Apres`);
      await until(`the keys typed after the dialog (${how}) in the note`, async () => (await noteText()) === expected).catch(async (e: Error) => {
        throw new Error(`${e.message}; the note reads "${await noteText()}", the focus is on ${await app.run(() => document.activeElement?.outerHTML.slice(0, 80) ?? "nothing")}`);
      });
    }
    expect(await noteText()).toContain("Avant Un Deux Apres");
  });
});
