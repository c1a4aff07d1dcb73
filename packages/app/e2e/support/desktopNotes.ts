/**
 * Notes in the real desktop window, for the tests of what survives the program's end or the end of one
 * of WebKit's processes: a new note typed into through the editor, whether a text is in the workspace
 * database as stored, and the program's WebKit helpers.
 */
import { execFileSync } from "node:child_process";
import { expect } from "vitest";
import { readStoredVersions } from "./storedVersions";
import { launchDesktop, type DesktopApp } from "./webdriver";

/** Starts the program on the profile and opens the notes view. */
export async function startOnNotes(home: string): Promise<DesktopApp> {
  const app = await launchDesktop({ home });
  await app.waitFor(() => !!document.querySelector('.rail-btn[aria-label="Notes"]'));
  // The editor's code loads on demand, through the storage process that some trials pause or end: it
  // is in the page before any trial begins.
  await app.run(() => (document.querySelector('.rail-btn[aria-label="Notes"]') as HTMLButtonElement).click());
  await app.waitFor(() => !!document.querySelector(".cm-content"));
  return app;
}

/** Whether the text is in the workspace database as stored, read beside the page's own connection. */
export function stored(app: DesktopApp, text: string): Promise<boolean> {
  return storedAll(app, [text]).then((found) => found[0]);
}

/** For each text, whether it is in the workspace database as stored. */
export function storedAll(app: DesktopApp, texts: string[]): Promise<boolean[]> {
  return app.run(async (wanted: string[]) => {
    const db = await new Promise<IDBDatabase>((ok, fail) => {
      const req = indexedDB.open("tolvar-notes-workspace");
      req.onsuccess = () => ok(req.result);
      req.onerror = () => fail(req.error);
    });
    try {
      if (!db.objectStoreNames.contains("updates")) return wanted.map(() => false);
      const values = await new Promise<unknown[]>((ok, fail) => {
        const req = db.transaction("updates", "readonly").objectStore("updates").getAll();
        req.onsuccess = () => ok(req.result);
        req.onerror = () => fail(req.error);
      });
      const records: Uint8Array[] = [];
      for (const value of values)
        records.push(value instanceof Blob ? new Uint8Array(await value.arrayBuffer()) : new Uint8Array(value as ArrayBuffer));
      // One insertion of a whole text: its UTF-8 bytes stand together in the update.
      const holds = (bytes: Uint8Array, needle: Uint8Array) => {
        outer: for (let i = 0; i + needle.length <= bytes.length; i++) {
          for (let j = 0; j < needle.length; j++) if (bytes[i + j] !== needle[j]) continue outer;
          return true;
        }
        return false;
      };
      return wanted.map((w) => {
        const needle = new TextEncoder().encode(w);
        return records.some((r) => holds(r, needle));
      });
    } finally {
      db.close();
    }
  }, texts);
}

/** A new note through the keyboard shortcut, the text typed into its editor: in the document at once. */
export async function typeIntoNewNote(app: DesktopApp, text: string): Promise<void> {
  await app.run(() => (document.querySelector('.rail-btn[aria-label="Notes"]') as HTMLButtonElement).click());
  await app.run(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "n", ctrlKey: true, bubbles: true })));
  // The new note replaces the tab's note (the welcome note, or the previous trial's, which holds its text).
  await app.waitFor(
    () =>
      (document.querySelector(".note-title") as HTMLInputElement | null)?.value === "Nouvelle note" &&
      !(document.querySelector(".cm-content")?.textContent ?? "texte-").includes("texte-"),
  );
  expect(await typeText(app, text)).toBe(true);
}

/** Inserts the text at the editor's cursor as typing does; answers whether the editor shows it. */
export function typeText(app: DesktopApp, text: string): Promise<boolean> {
  return app.run(async (t: string) => {
    const editor = document.querySelector(".cm-content") as HTMLElement;
    editor.focus();
    document.execCommand("insertText", false, t);
    await Promise.resolve(); // the editor reads the change from its DOM observer, in this turn
    return editor.textContent?.includes(t) ?? false;
  }, text);
}

/** The program's WebKit helper processes of one kind ("WebKitWebProcess", "WebKitNetworkProcess"). */
export function helperPids(app: DesktopApp, kind: string): number[] {
  try {
    return execFileSync("pgrep", ["-P", String(app.pid), "-f", kind], { encoding: "utf8" }).trim().split("\n").map(Number);
  } catch {
    return []; // pgrep answers 1 when there is none
  }
}

/** The window's saved indicator says everything is stored. */
export const indicatorSaysSaved = () => /^Enregistré · /.test(document.querySelector(".saved-indicator")?.textContent ?? "");

/**
 * Opens the open note's version history and closes it once it has been read: the page's connection to
 * the history database is then open.
 */
export async function openAndCloseHistory(app: DesktopApp): Promise<void> {
  await app.run(() => (document.querySelector('button[aria-label="Plus d\'actions"]') as HTMLButtonElement).click());
  await app.waitFor(() => [...document.querySelectorAll(".menu button")].some((b) => b.textContent?.includes("Historique des versions")));
  await app.run(() =>
    ([...document.querySelectorAll(".menu button")].find((b) => b.textContent?.includes("Historique des versions")) as HTMLButtonElement).click(),
  );
  // Read: the list says there is none yet, or lists them; not "Chargement…", nor that it cannot be read.
  const read = () => {
    const list = document.querySelector('[role="dialog"][aria-label="Historique des versions"] .history-list');
    return !!list && !list.querySelector('[role="alert"]') && !/Chargement/.test(list.textContent ?? "");
  };
  await app.waitFor(read);
  await app.run(() => (document.querySelector('[role="dialog"][aria-label="Historique des versions"] button[aria-label="Fermer"]') as HTMLButtonElement).click());
  await app.waitFor(() => !document.querySelector('[role="dialog"][aria-label="Historique des versions"]'));
}

/** The texts of every version in the history database, newest first; none when it was never made. */
export function storedVersions(app: DesktopApp): Promise<string[]> {
  return app.run(readStoredVersions, null);
}
