/**
 * A workspace database damaged between two starts (the file cut, garbled, or left one page long by a kill),
 * in the real window: the page does not take the empty load for a first start (no welcome notes), the
 * damaged files are kept in a dated recovery folder that the page names, in French, with what came back
 * from the Markdown folder, and the database made anew keeps what is written after.
 */
import { existsSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, statSync, truncateSync, writeFileSync, writeSync, closeSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test, vi } from "vitest";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

vi.setConfig({ testTimeout: 300_000, hookTimeout: 180_000 });

const homes: string[] = [];
afterAll(() => {
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

/** The folder of the workspace database: the web view names it by the SHA-256 of the database's name. */
function databaseDir(home: string): string {
  const base = join(home, ".local/share/io.tolvar.notes/webview/databases/indexeddb/v1");
  const [origin] = readdirSync(base);
  return join(base, origin, "A6919A20E0796EC65BE29F9DEF3FCD1A589744A98EFBEAEE4E7E12B52B401F63");
}

const notesFolder = (home: string) => join(home, "Documents", "TolvarNotes");

/** Opens the board view and creates a board through its dialog; waits until its tab shows. */
async function createBoard(app: DesktopApp, name: string): Promise<void> {
  await app.run(() => (document.querySelector('.rail-btn[aria-label="Tableaux Kanban"]') as HTMLButtonElement).click());
  await app.waitFor(() => [...document.querySelectorAll("button")].some((b) => b.textContent?.trim() === "Créer un tableau"));
  await app.run(() => ([...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Créer un tableau") as HTMLButtonElement).click());
  await app.waitFor(() => !!document.querySelector(".dialog-card input"));
  await app.run((text: string) => {
    const input = document.querySelector(".dialog-card input") as HTMLInputElement;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    (document.querySelector(".dialog-card button[type=submit]") as HTMLButtonElement).click();
  }, name);
  await app.waitFor(() => !!document.querySelector(".kanban-tab.active"));
}

type Damage = { name: string; damage: (file: string) => void };

const damages: Damage[] = [
  { name: "cut to half", damage: (file) => truncateSync(file, Math.floor(statSync(file).size / 8192) * 4096) },
  {
    name: "garbled",
    damage: (file) => {
      const size = statSync(file).size;
      const junk = Buffer.alloc(size - 100);
      for (let i = 0; i < junk.length; i++) junk[i] = (i * 7919 + 13) & 255;
      const fd = openSync(file, "r+");
      writeSync(fd, junk, 0, junk.length, 100);
      closeSync(fd);
    },
  },
  { name: "left one page long", damage: (file) => truncateSync(file, 4096) },
];

describe("a damaged workspace database", () => {
  test.each(damages)("$name: no first run over it, the files kept, the user told, the new database kept", async ({ damage }) => {
    const home = mkdtempSync(join(tmpdir(), "tolvar-damaged-store-"));
    homes.push(home);
    let app = await launchDesktop({ home });
    try {
      await app.waitFor(() => document.body.innerText.includes("Bienvenue dans Tolvar Notes"));
      await createBoard(app, "Potager");
      // The seeded notes reached the Markdown folder (the mirror's first pass has run).
      const folder = notesFolder(home);
      for (let i = 0; !existsSync(join(folder, "Bienvenue dans Tolvar Notes.md")); i++) {
        if (i > 600) throw new Error("the mirror never wrote the welcome note");
        await new Promise((r) => setTimeout(r, 100));
      }
    } finally {
      await app.close();
    }

    // Between the two starts: the database file is damaged and its log lost; the Markdown folder, besides
    // the notes it mirrored, gets one more of the user's own.
    const dir = databaseDir(home);
    const file = join(dir, "IndexedDB.sqlite3");
    // Everything in the main file first, as after a checkpoint: the damage then reaches the stored board.
    execFileSync("python3", ["-c", "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute('PRAGMA wal_checkpoint(TRUNCATE)'); c.close()", file]);
    for (const extra of ["-wal", "-shm"]) rmSync(file + extra, { force: true });
    expect(statSync(file).size).toBeGreaterThan(4 * 4096);
    damage(file);
    const damaged = readFileSync(file);
    const folder = notesFolder(home);
    writeFileSync(join(folder, "Plan du jardin.md"), "# Plan du jardin\n\nTomates au sud.\n");

    app = await launchDesktop({ home });
    try {
      await app.waitFor(() => /Les fichiers endommagés sont conservés dans « [^»]+ »/.test(document.body.innerText));
      const notice = await app.run(() => document.querySelector(".store-recovery")?.textContent ?? "");
      expect(notice).toContain("L'espace de travail enregistré sur cet appareil n'a pas pu être lu");
      // What came back from the Markdown folder is said, and it is the folder's notes only: nothing seeded
      // beside them, and the folder keeps every file.
      await app.waitFor(() => (document.querySelector(".store-recovery")?.textContent ?? "").includes("Repris du dossier Markdown : 4 notes."));
      await app.waitFor(() => document.body.innerText.includes("Plan du jardin"));
      const welcome = () => app.run(() => document.querySelectorAll('.sidebar .tree-item.note[title="Bienvenue dans Tolvar Notes"]').length);
      await app.waitFor(() => document.querySelectorAll(".sidebar .tree-item.note").length >= 3);
      expect(await welcome()).toBe(1);
      for (const name of ["Bienvenue dans Tolvar Notes.md", "Guide d'Tolvar Notes.md", "Modèles/Réunion.md", "Plan du jardin.md"])
        expect(existsSync(join(folder, name)), name).toBe(true);
      expect(await app.run(() => document.body.innerText)).not.toContain("Non enregistré");

      // The damaged file is kept, byte for byte, in the folder the notice names.
      const kept = /conservés dans « ([^»]+) »/.exec(await app.run(() => document.body.innerText))![1];
      expect(kept.startsWith(join(home, ".local/share/io.tolvar.notes/recovery/"))).toBe(true);
      const keptFiles = readdirSync(kept, { recursive: true }).map(String);
      const keptMain = keptFiles.find((f) => f.endsWith("IndexedDB.sqlite3"));
      expect(keptMain, keptFiles.join(", ")).toBeDefined();
      expect(readFileSync(join(kept, keptMain!)).equals(damaged)).toBe(true);

      // The database made anew takes what is written now.
      await app.run(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "n", ctrlKey: true, bubbles: true })));
      await app.run(() => (document.querySelector('.rail-btn[aria-label="Notes"]') as HTMLButtonElement).click());
      await app.waitFor(() => !!document.querySelector(".note-title"));
      await app.run(() => {
        const input = document.querySelector(".note-title") as HTMLInputElement;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "Après la panne");
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      await app.waitFor(() => document.body.innerText.includes("Après la panne"));
      await app.waitFor(() => !document.body.innerText.includes("Non enregistré"));
    } finally {
      await app.close();
    }

    app = await launchDesktop({ home });
    try {
      await app.waitFor(() => document.body.innerText.includes("Après la panne"));
      expect(await app.run(() => document.querySelector(".store-recovery") === null)).toBe(true);
      expect(await app.run(() => document.querySelectorAll('.sidebar .tree-item.note[title="Bienvenue dans Tolvar Notes"]').length)).toBe(1);
    } finally {
      await app.close();
    }
  });
});
