/**
 * The Markdown folder has the app's last edits when the window goes: a text typed into a new note and
 * followed at once by the window's close is in that note's file once the program has ended, not only in
 * the stored workspace (the mirror's pass would otherwise come most of a second after the last keystroke).
 */
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test } from "vitest";
import { startOnNotes, typeIntoNewNote } from "../support/desktopNotes";
import { until } from "../support/patience";

const homes: string[] = [];
afterAll(() => {
  for (const h of homes) rmSync(h, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

function alive(pid: number): boolean {
  try {
    return !/\) [ZX] /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

/** Every note file's text under the folder. */
function noteTexts(dir: string): string[] {
  const out: string[] = [];
  let entries: import("node:fs").Dirent[] = [];
  try {
    entries = readdirSync(dir, { withFileTypes: true });
  } catch {
    return out;
  }
  for (const e of entries) {
    const path = join(dir, e.name);
    if (e.isDirectory()) out.push(...noteTexts(path));
    else if (e.name.endsWith(".md")) out.push(readFileSync(path, "utf8"));
  }
  return out;
}

describe("the Markdown folder when the window goes", () => {
  test("a text typed just before the window's close is in its file", async () => {
    const missing: string[] = [];
    for (let trial = 0; trial < 3; trial++) {
      // a profile of its own each time: a second "Nouvelle note" would share the first one's file name
      const home = mkdtempSync(join(tmpdir(), "tolvar-mirror-quit-"));
      homes.push(home);
      const root = join(home, "Documents", "TolvarNotes");
      const app = await startOnNotes(home);
      // the mirror is running: its first pass has written the notes of the workspace
      await until("the mirror's first pass", () => noteTexts(root).length > 0);
      const text = `tapé avant de fermer ${trial} ${Math.random().toString(36).slice(2)}`;
      await typeIntoNewNote(app, text);
      await app.invoke("__test_close_window").catch(() => {});
      await until("the program to end after its window's close", () => !alive(app.pid));
      await app.close();
      if (!noteTexts(root).some((t) => t.includes(text))) missing.push(text);
    }
    expect(missing).toEqual([]);
  });
});
