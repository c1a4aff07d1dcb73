/**
 * "Exporter en PDF" in the real desktop window: the note menu opens the system's save dialog (driven here
 * with xdotool, as a user would type a path and press Enter), and the host writes a real PDF there.
 * Escape in the dialog answers false and writes nothing. A name typed without ".pdf" gets it, and a file
 * under the completed name is replaced only once the user agrees.
 */
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { ownDisplay, type OwnDisplay } from "../support/ownDisplay";
import { pageImages, rowDarkness } from "../support/pdfPages";
import { testLimitMs, waitLimitMs } from "../support/patience";
import { launchDesktop, type DesktopApp } from "../support/webdriver";
import { xWindows } from "../support/xWindows";

vi.setConfig({ testTimeout: 180_000, hookTimeout: 180_000 });

// The window, its dialogs and the key presses on a display of their own: on the suites' shared one,
// another suite's window can take the keyboard between a focus and its key press.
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

const shownWindows = () => xWindows(() => app.pid, onScreen());
/** The program's visible windows with their area in pixels. */
const windows = () => shownWindows().shown();
/** Whether GTK marked the window a dialog (not the main window, a tooltip or a popup of either). */
const isDialog = (id: string) => shownWindows().isDialog(id);

/** The PDFs in the folders a dialog opens on (the HOME, its usual folders, the program's own folder). */
function pdfsAround(home: string): string[] {
  const folders = [home, join(home, "Downloads"), join(home, "Documents"), process.cwd()].filter((d) => existsSync(d));
  return folders.flatMap((d) => readdirSync(d).map((f) => join(d, f))).filter((f) => f.endsWith(".pdf")).sort();
}

/** The save dialog: the largest dialog window that was not there before the export began. */
async function saveDialog(before: Map<string, number>, timeoutMs = waitLimitMs): Promise<string> {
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

async function waitForPdf(path: string, timeoutMs = waitLimitMs): Promise<Buffer> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (existsSync(path) && statSync(path).size > 0) return readFileSync(path);
    await new Promise((r) => setTimeout(r, 100));
  }
  // What the user would see instead: a dialog still open, or the page's message.
  const dialogs = [...windows().keys()].filter(isDialog).length;
  const shown = await app.run(() => document.querySelector(".dialog-card")?.textContent ?? "").catch((e: Error) => e.message);
  throw new Error(`no file at ${path} (dialogs open: ${dialogs}; page says: "${shown}"; PDFs around: ${pdfsAround(app.home).join(", ")})`);
}

const pageCount = (bytes: Buffer) => (bytes.toString("latin1").match(/\/Type \/Page\b(?!s)/g) ?? []).length;

describe("saving a PDF through the save dialog", () => {
  it("the note menu's export writes the welcome note as a one-page PDF where the user chose", async () => {
    const title = "Bienvenue dans Tolvar Notes";
    await app.waitFor(() => document.querySelector(`.sidebar .tree-item.note[title="Bienvenue dans Tolvar Notes"]`) !== null);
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

describe("a name typed without its extension", () => {
  const pdf = (text: string) => [...Buffer.from(`%PDF-1.3\n${text}\n%%EOF\n`)];

  it("is saved with .pdf added", async () => {
    const dir = join(app.home, "sans-extension");
    mkdirSync(dir, { recursive: true });
    const before = windows();
    const pending = app.invoke("save_pdf", { defaultName: "x.pdf", data: pdf("nouveau") });
    answerDialog(await saveDialog(before), join(dir, "rapport"));
    expect(await pending).toBe(true);
    expect(readdirSync(dir)).toEqual(["rapport.pdf"]);
    expect(readFileSync(join(dir, "rapport.pdf"), "latin1")).toContain("nouveau");
  });

  it("asks before replacing the completed name's file; refused, the dialog stays and nothing is written", async () => {
    const dir = join(app.home, "remplacement");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, "rapport.pdf"), "ancien");
    const before = windows();
    const pending = app.invoke("save_pdf", { defaultName: "x.pdf", data: pdf("nouveau") });
    const chooser = await saveDialog(before);
    const withChooser = windows();
    answerDialog(chooser, join(dir, "rapport"));
    // the replace question opens over the chooser; Enter takes its default, "Annuler"
    const question = await waitForWindow(withChooser);
    x("xdotool", "windowfocus", "--sync", question);
    x("xdotool", "key", "--clearmodifiers", "Return");
    await waitUntil(() => !windows().has(question));
    expect(windows().has(chooser)).toBe(true);
    expect(readFileSync(join(dir, "rapport.pdf"), "latin1")).toBe("ancien");
    answerDialog(chooser, null);
    expect(await pending).toBe(false);
    expect(readFileSync(join(dir, "rapport.pdf"), "latin1")).toBe("ancien");
  });
});

describe("a note far taller than the web view's canvas limits", () => {
  // The web view rasterises slowly under a loaded machine: the bound is generous, the test waits on events.
  it("prints on pages that all hold its text", { timeout: testLimitMs }, async () => {
    const title = "Bienvenue dans Tolvar Notes";
    await app.waitFor(() => document.querySelector(`.sidebar .tree-item.note[title="Bienvenue dans Tolvar Notes"]`) !== null);
    await app.run((t: string) => (document.querySelector(`.sidebar .tree-item.note[title="${t}"]`) as HTMLElement).click(), title);
    await app.waitFor(() => document.querySelector(".cm-content") !== null);
    // Pasted at the end of the note, as a user would paste a long text.
    const text = Array.from({ length: 620 }, (_, i) => `Paragraphe ${i + 1} : ${"du texte ".repeat(30)}`).join("\n\n");
    await app.run((t: string) => {
      const content = document.querySelector<HTMLElement>(".cm-content")!;
      content.focus();
      const end = document.createRange();
      end.selectNodeContents(content);
      end.collapse(false);
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(end);
      const data = new DataTransfer();
      data.setData("text/plain", `\n\n${t}\n`);
      content.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
    await app.waitFor(() => (document.querySelector(".cm-content")?.textContent ?? "").length > 0 && document.body.innerText.includes("Paragraphe 620"));
    await app.run(() => (document.querySelector(".note-actions [aria-label=\"Plus d'actions\"]") as HTMLElement).click());
    await app.waitFor(() => document.querySelector(".menu .menu-item") !== null);
    const before = windows();
    await app.run(() => {
      const item = Array.from(document.querySelectorAll<HTMLElement>(".menu .menu-item")).find((b) => b.textContent === "Exporter en PDF");
      item!.click();
    });
    // the export shows at once that it runs, long before the save dialog
    await app.waitFor(() => document.querySelector(".pdf-export-status") !== null);
    const dialog = await saveDialog(before, 600_000);
    const target = join(app.home, "export", "longue.pdf");
    mkdirSync(join(app.home, "export"), { recursive: true });
    answerDialog(dialog, target);
    const bytes = await waitForPdf(target);
    const pages = pageImages(bytes);
    expect(pages.length).toBeGreaterThan(70);
    expect(pages.map((p, i) => [i, Math.min(...rowDarkness(p))]).filter(([, darkest]) => darkest >= 200)).toEqual([]);
    await app.waitFor(() => document.querySelector(".pdf-export-status") === null);
    expect(await app.run(() => document.querySelector(".dialog-card")?.textContent ?? "")).toBe("");
  });
});

/** A visible window of the program, the size of a dialog at least, that was not there before. */
async function waitForWindow(before: Map<string, number>, timeoutMs = 60_000): Promise<string> {
  let found = "";
  await waitUntil(() => {
    found = [...windows()].find(([id, area]) => !before.has(id) && area >= 200 * 80 && isDialog(id))?.[0] ?? "";
    return found !== "";
  }, timeoutMs);
  await new Promise((r) => setTimeout(r, 500)); // let it take its focus chain
  return found;
}

async function waitUntil(condition: () => boolean, timeoutMs = 60_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error("condition not met in time");
    await new Promise((r) => setTimeout(r, 200));
  }
}
