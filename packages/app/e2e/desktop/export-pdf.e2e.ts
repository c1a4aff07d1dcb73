/**
 * "Exporter en PDF" in the real desktop window: the note menu opens the system's save dialog (driven here
 * with xdotool, as a user would type a path and press Enter), and the host writes a real PDF there.
 * Escape in the dialog answers false and writes nothing.
 */
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

vi.setConfig({ testTimeout: 180_000, hookTimeout: 180_000 });

const x = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: "utf8" });

let app: DesktopApp;
beforeAll(async () => {
  app = await launchDesktop();
});
afterAll(async () => app?.close());
// A test that failed with its dialog still open must not hand that dialog to the next one.
afterEach(async () => {
  await until("the dialogs left open to close", () => {
    const leftovers = [...windows().keys()].filter(isDialog);
    for (const id of leftovers) {
      try {
        answerDialog(id, null); // Escape again on the next round if a popup of the dialog took the first
      } catch {
        /* gone meanwhile */
      }
    }
    return leftovers.length === 0;
  }, 60_000, 1000);
});

async function until(what: string, check: () => boolean, timeoutMs = 60_000, everyMs = 200): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

/** The program's visible windows with their area in pixels. */
function windows(): Map<string, number> {
  const found = new Map<string, number>();
  let ids: string[] = [];
  try {
    ids = x("xdotool", "search", "--onlyvisible", "--pid", String(app.pid), "--name", "").trim().split("\n").filter(Boolean);
  } catch {
    return found; // none yet
  }
  for (const id of ids) {
    let info: string;
    try {
      info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    } catch {
      continue; // listed, then destroyed or unmapped before the query: not a window to use
    }
    const size = (label: string) => Number(new RegExp(`${label}:\\s+(\\d+)`).exec(info)?.[1] ?? 0);
    if (/Map State: IsViewable/.test(info)) found.set(id, size("Width") * size("Height"));
  }
  return found;
}

/** Whether GTK marked the window a dialog (not the main window, a tooltip or a popup of either). */
function isDialog(id: string): boolean {
  try {
    const type = execFileSync("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    return type.includes("_NET_WM_WINDOW_TYPE_DIALOG");
  } catch {
    return false; // gone meanwhile
  }
}

/** The PDFs anywhere in the HOME or in the program's folder, where a dialog could have put one. */
function pdfsAround(home: string): string[] {
  const inHome = (readdirSync(home, { recursive: true }) as string[]).map((f) => join(home, f));
  const here = readdirSync(process.cwd()).map((f) => join(process.cwd(), f));
  return [...inHome, ...here].filter((f) => f.endsWith(".pdf")).sort();
}

/** The save dialog: the largest dialog window that was not there before the export began. */
async function saveDialog(before: Map<string, number>, timeoutMs = 60_000): Promise<string> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const fresh = [...windows()].filter(([id, area]) => !before.has(id) && area >= 300 * 200 && isDialog(id)).sort((a, b) => b[1] - a[1]);
    if (fresh.length > 0) {
      await new Promise((r) => setTimeout(r, 1000)); // let it draw and take its focus chain
      return fresh[0][0];
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error("no save dialog showed");
}

/**
 * Types into the dialog's name field (it holds the proposed name, selected) and confirms or cancels. A
 * cancel is pressed again while the dialog stays: on a loaded machine the first Escape can come before
 * the dialog listens for keys.
 */
function answerDialog(id: string, path: string | null) {
  x("xdotool", "windowfocus", "--sync", id);
  x("xdotool", "mousemove", "--window", id, "40", "40");
  if (path === null) {
    x("xdotool", "key", "--clearmodifiers", "Escape");
    void cancelAgainWhileShown(id);
    return;
  }
  x("xdotool", "key", "--clearmodifiers", "ctrl+a");
  x("xdotool", "type", "--delay", "20", path);
  x("xdotool", "key", "--clearmodifiers", "Return");
}

async function cancelAgainWhileShown(id: string): Promise<void> {
  for (let round = 0; round < 60; round++) {
    await new Promise((r) => setTimeout(r, 2000));
    if (!windows().has(id)) return;
    try {
      x("xdotool", "windowfocus", "--sync", id);
      x("xdotool", "key", "--clearmodifiers", "Escape");
    } catch {
      return; // gone meanwhile
    }
  }
}

async function waitForPdf(path: string, timeoutMs = 30_000): Promise<Buffer> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (existsSync(path) && statSync(path).size > 0) return readFileSync(path);
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no file at ${path}`);
}

const pageCount = (bytes: Buffer) => (bytes.toString("latin1").match(/\/Type \/Page\b(?!s)/g) ?? []).length;

describe("saving a PDF through the save dialog", () => {
  it("the note menu's export writes the welcome note as a one-page PDF where the user chose", async () => {
    const title = "Bienvenue dans Tolvar Notes";
    await app.waitFor(() => document.querySelector(`.sidebar .tree-item.note[title="Bienvenue dans Tolvar Notes"]`) !== null, 60_000);
    await app.run((t: string) => (document.querySelector(`.sidebar .tree-item.note[title="${t}"]`) as HTMLElement).click(), title);
    await app.waitFor(() => document.querySelector(".note-actions [aria-label=\"Plus d'actions\"]") !== null);
    await app.run(() => (document.querySelector(".note-actions [aria-label=\"Plus d'actions\"]") as HTMLElement).click());
    await app.waitFor(() => document.querySelector(".menu .menu-item") !== null);
    const before = windows();
    await app.run(() => {
      const item = Array.from(document.querySelectorAll<HTMLElement>(".menu .menu-item")).find((b) => b.textContent === "Exporter en PDF");
      item!.click();
    });
    const dialog = await saveDialog(before);
    // the page stays live while the dialog is open
    expect(await app.run(() => document.title)).toBe("Tolvar Notes");
    const target = join(app.home, "export", "bienvenue.pdf");
    mkdirSync(join(app.home, "export"), { recursive: true });
    answerDialog(dialog, target);
    const bytes = await waitForPdf(target);
    expect(bytes.subarray(0, 5).toString("latin1")).toBe("%PDF-");
    expect(bytes.subarray(-6).toString("latin1")).toContain("%%EOF");
    expect(pageCount(bytes)).toBe(1);
    expect(readdirSync(join(app.home, "export"))).toEqual(["bienvenue.pdf"]);
    await app.waitFor(() => document.querySelector(".dialog-card") === null);
  });

  it("Escape in the dialog answers false and creates nothing", async () => {
    const files = pdfsAround(app.home);
    const before = windows();
    const pending = app.invoke("save_pdf", { defaultName: "annulé.pdf", data: [...Buffer.from("%PDF-1.3\n%%EOF\n")] });
    answerDialog(await saveDialog(before), null);
    expect(await pending).toBe(false);
    expect(pdfsAround(app.home)).toEqual(files);
  });
});
