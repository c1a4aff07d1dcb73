/**
 * "Exporter en PDF" in the real desktop window: the note menu opens the system's save dialog (driven here
 * with xdotool, as a user would type a path and press Enter), and the host writes a real PDF there.
 * Escape in the dialog answers false and writes nothing. A name typed without ".pdf" gets it, and a file
 * under the completed name is replaced only once the user agrees.
 */
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { until, waitLimitMs } from "../support/patience";
import { pageImages, rowDarkness } from "../support/pdfPages";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

const x = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: "utf8" });

let app: DesktopApp;
// The program's working directory, where its save dialog opens.
let saves: string;
beforeAll(async () => {
  saves = mkdtempSync(join(tmpdir(), "tolvar-saves-"));
  app = await launchDesktop({ cwd: saves });
});
afterAll(async () => {
  await app?.close();
  rmSync(saves, { recursive: true, force: true });
});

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
    let info = "";
    try {
      info = x("xwininfo", "-id", id);
    } catch {
      continue; // gone between the search and now
    }
    const size = (label: string) => Number(new RegExp(`${label}:\\s+(\\d+)`).exec(info)?.[1] ?? 0);
    if (/Map State: IsViewable/.test(info)) found.set(id, size("Width") * size("Height"));
  }
  return found;
}

/** The save dialog: the largest window that was not there before the export began. */
function saveDialog(before: Map<string, number>, limitMs = waitLimitMs): Promise<string> {
  return until("the save dialog to show", () => {
    const fresh = [...windows()].filter(([id, area]) => !before.has(id) && area >= 300 * 200).sort((a, b) => b[1] - a[1]);
    return fresh[0]?.[0];
  }, { limitMs, intervalMs: 200 });
}

/** Whether the keyboard focus is on window `id` or inside it. */
function holdsFocus(id: string): boolean {
  let win = Number(x("xdotool", "getwindowfocus").trim());
  for (let depth = 0; win > 0 && depth < 8; depth++) {
    if (win === Number(id)) return true;
    const parent = /Parent window id: (0x[0-9a-f]+)/.exec(x("xwininfo", "-tree", "-id", String(win)))?.[1];
    win = parent ? Number(parent) : 0;
  }
  return false;
}

/** Keys go to whichever window has the focus: they are sent once the dialog holds it. */
function takeFocus(id: string): Promise<boolean> {
  return until("the dialog to take the focus", () => {
    x("xdotool", "windowfocus", "--sync", id);
    return holdsFocus(id);
  }, { intervalMs: 200 });
}

/**
 * Types into the dialog's name field (it holds the proposed name, selected) and confirms or cancels. A
 * bare file name: the dialog's completion of folder paths, which lands when it is ready, has nothing to
 * change in it.
 */
async function answerDialog(id: string, path: string | null) {
  await takeFocus(id);
  x("xdotool", "mousemove", "--window", id, "40", "40");
  if (path === null) {
    x("xdotool", "key", "--clearmodifiers", "Escape");
    return;
  }
  x("xdotool", "key", "--clearmodifiers", "ctrl+a");
  x("xdotool", "type", "--delay", "20", path);
  x("xdotool", "key", "--clearmodifiers", "Return");
}

const waitForPdf = (path: string): Promise<Buffer> =>
  until(`a whole PDF at ${path}`, () => {
    const bytes = existsSync(path) ? readFileSync(path) : Buffer.alloc(0);
    return bytes.subarray(-6).toString("latin1").includes("%%EOF") ? bytes : null;
  }, { intervalMs: 100 });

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
    const target = join(saves, "bienvenue.pdf");
    await answerDialog(dialog, "bienvenue.pdf");
    const bytes = await waitForPdf(target);
    expect(bytes.subarray(0, 5).toString("latin1")).toBe("%PDF-");
    expect(bytes.subarray(-6).toString("latin1")).toContain("%%EOF");
    expect(pageCount(bytes)).toBe(1);
    expect(readdirSync(saves)).toEqual(["bienvenue.pdf"]);
    await app.waitFor(() => document.querySelector(".dialog-card") === null);
  });

  it("Escape in the dialog answers false and creates nothing", async () => {
    const files = [readdirSync(app.home).sort(), readdirSync(saves)];
    const before = windows();
    const pending = app.invoke("save_pdf", { defaultName: "annulé.pdf", data: [...Buffer.from("%PDF-1.3\n%%EOF\n")] });
    await answerDialog(await saveDialog(before), null);
    expect(await pending).toBe(false);
    expect([readdirSync(app.home).sort(), readdirSync(saves)]).toEqual(files);
  });
});

describe("a name typed without its extension", () => {
  const pdf = (text: string) => [...Buffer.from(`%PDF-1.3\n${text}\n%%EOF\n`)];

  it("is saved with .pdf added", async () => {
    const dir = join(app.home, "sans-extension");
    mkdirSync(dir, { recursive: true });
    const before = windows();
    const pending = app.invoke("save_pdf", { defaultName: "x.pdf", data: pdf("nouveau") });
    await answerDialog(await saveDialog(before), join(dir, "rapport"));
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
    await answerDialog(chooser, join(dir, "rapport"));
    // the replace question opens over the chooser; Enter takes its default, "Annuler"
    const question = await waitForWindow(withChooser);
    await takeFocus(question);
    await new Promise((r) => setTimeout(r, 500)); // let it take its focus chain (its default button)
    x("xdotool", "key", "--clearmodifiers", "Return");
    await until("the replace question to close", () => !windows().has(question), { intervalMs: 200 });
    expect(windows().has(chooser)).toBe(true);
    expect(readFileSync(join(dir, "rapport.pdf"), "latin1")).toBe("ancien");
    await answerDialog(chooser, null);
    expect(await pending).toBe(false);
    expect(readFileSync(join(dir, "rapport.pdf"), "latin1")).toBe("ancien");
  });
});

describe("a note far taller than the web view's canvas limits", () => {
  // The web view rasterises slowly under a loaded machine: the test waits on events, within the suites' bounds.
  it("prints on pages that all hold its text", async () => {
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
    // The dialog opens once every page is rasterised: far longer than one wait on a loaded machine.
    const dialog = await saveDialog(before, 2 * waitLimitMs);
    const target = join(app.home, "export", "longue.pdf");
    mkdirSync(join(app.home, "export"), { recursive: true });
    await answerDialog(dialog, target);
    const bytes = await waitForPdf(target);
    const pages = pageImages(bytes);
    expect(pages.length).toBeGreaterThan(70);
    expect(pages.map((p, i) => [i, Math.min(...rowDarkness(p))]).filter(([, darkest]) => darkest >= 200)).toEqual([]);
    await app.waitFor(() => document.querySelector(".pdf-export-status") === null);
    expect(await app.run(() => document.querySelector(".dialog-card")?.textContent ?? "")).toBe("");
  });
});

/** A visible window of the program, the size of a dialog at least, that was not there before. */
function waitForWindow(before: Map<string, number>): Promise<string> {
  return until("a new dialog window", () => [...windows()].find(([id, area]) => !before.has(id) && area >= 200 * 80)?.[0], {
    intervalMs: 200,
  });
}
