/**
 * Pasting from the system clipboard in the real window: another program (xclip) owns the X clipboard and
 * serves an image or a text; Ctrl+V is a real key press. An image becomes an attachment shown in the note;
 * a text is still pasted as text.
 */
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { ownDisplay, type OwnDisplay } from "../support/ownDisplay";
import { testLimitMs, until } from "../support/patience";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

vi.setConfig({ testTimeout: testLimitMs, hookTimeout: testLimitMs });

// The window, the clipboard's owner and the key presses on a display of their own: on the suites' shared
// one, another suite's window can take the focus between this one's focus and its Ctrl+V.
let screen: OwnDisplay;
const onScreen = () => ({ ...process.env, DISPLAY: screen.display });
const x = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: "utf8", env: onScreen() });

let app: DesktopApp;
let owner: ChildProcess | null = null;

beforeAll(async () => {
  screen = await ownDisplay();
  app = await launchDesktop({ env: { DISPLAY: screen.display } });
});
afterAll(async () => {
  await app?.close();
  screen?.stop();
});
afterEach(() => {
  owner?.kill();
  owner = null;
});

/** Hands `bytes` to a clipboard owner of its own (xclip stays to serve it) and waits until X lists it. */
async function ownClipboard(type: string, bytes: Buffer): Promise<void> {
  owner = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", type, "-i"], { stdio: ["pipe", "ignore", "ignore"], env: onScreen() });
  owner.stdin!.end(bytes);
  await until(`the clipboard to offer ${type}`, () => {
    try {
      const targets = execFileSync("xclip", ["-selection", "clipboard", "-t", "TARGETS", "-o"], {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "ignore"],
        env: onScreen(),
      });
      return targets.split("\n").includes(type);
    } catch {
      return false;
    }
  });
}

/**
 * A real key press in the program's window: other windows on the same display (suites running beside
 * this one) may hold the keyboard, so the window is given the focus and the key follows in one go.
 */
async function pressInWindow(key: string): Promise<void> {
  const id = mainWindowId();
  await until("the window to hold the keyboard", () => {
    x("xdotool", "windowfocus", "--sync", id);
    return x("xdotool", "getwindowfocus").trim() === id;
  });
  x("xdotool", "windowfocus", "--sync", id, "key", "--clearmodifiers", key);
}

function mainWindowId(): string {
  const ids = x("xdotool", "search", "--sync", "--onlyvisible", "--pid", String(app.pid), "--name", "^Tolvar Notes$").trim().split("\n");
  return ids[ids.length - 1];
}

/** A new note, its editor holding the caret, the window holding the keyboard. */
async function freshNote(): Promise<void> {
  await app.waitFor(() => document.querySelector('.sidebar [aria-label="Nouvelle note"]') !== null);
  await app.run(() => {
    (window as unknown as { rowsBefore: number }).rowsBefore = document.querySelectorAll(".sidebar .tree-item.note").length;
    (document.querySelector('.sidebar [aria-label="Nouvelle note"]') as HTMLElement).click();
  });
  await app.waitFor(
    () => document.querySelectorAll(".sidebar .tree-item.note").length > (window as unknown as { rowsBefore: number }).rowsBefore && document.querySelector(".cm-content") !== null,
  );
  await app.run(() => document.querySelector<HTMLElement>(".cm-content")!.focus());
  await app.waitFor(() => document.activeElement?.classList.contains("cm-content") === true);
}

describe("Ctrl+V in a note", () => {
  it("an image on the clipboard becomes an attachment shown in the note", async () => {
    const png = join(app.home, "capture.png");
    x("convert", "-size", "37x23", "xc:#c04020", png);
    await freshNote();
    await ownClipboard("image/png", readFileSync(png));
    await pressInWindow("ctrl+v");
    await app.waitFor(() => [...document.querySelectorAll<HTMLImageElement>(".cm-content .cm-lp-image img")].some((i) => i.complete && i.naturalWidth > 0));
    const shown = await app.run(() =>
      [...document.querySelectorAll<HTMLImageElement>(".cm-content .cm-lp-image img")].map((i) => [i.naturalWidth, i.naturalHeight, i.getAttribute("alt")]),
    );
    expect(shown).toEqual([[37, 23, "image"]]);
  });

  it("a text on the clipboard is still pasted as text", async () => {
    await freshNote();
    await ownClipboard("UTF8_STRING", Buffer.from("Collé depuis ailleurs"));
    await pressInWindow("ctrl+v");
    await app.waitFor(() => (document.querySelector(".cm-content")?.textContent ?? "").includes("Collé depuis ailleurs"));
  });
});
