import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdir, mkdtemp, readdir, readFile, rm, stat, symlink, unlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { contentHash } from "../src/mirror/naming";
import { createFsHost, type FsHost } from "./support/fsHost";
import { serveDist } from "./support/servers";

// The built page as the desktop host shows it, its file-system plug-in answered over a real temp folder
// standing in for Documents: the mirror, the store, IndexedDB and the page's fs module all real.

const suite = chromiumWithSources(serveDist);
let documents: string;

beforeAll(async () => {
  documents = await mkdtemp(join(tmpdir(), "tolvar-mirror-"));
});
afterAll(async () => {
  if (documents) await rm(documents, { recursive: true, force: true });
});

async function openDesktop(): Promise<{ page: Page; host: FsHost }> {
  const context = await suite.browser.newContext();
  const page = await context.newPage();
  const host = createFsHost(documents, (channel, message) => {
    page
      .evaluate(([id, msg]) => (window as unknown as { __sink?: (i: number, m: unknown) => void }).__sink?.(id as number, msg), [channel, message] as const)
      .catch(() => undefined);
  });
  await page.exposeFunction("__fsHostCall", (cmd: string, argsJson: string) => host.call(cmd, argsJson));
  await page.addInitScript(() => {
    const w = window as unknown as Record<string, unknown>;
    const answers: Record<string, (a: Record<string, unknown>) => unknown> = {
      get_os_username: () => "ada",
      take_opened_file: () => null,
      "plugin:event|listen": (a) => Number(a.handler),
    };
    w.__TOLVAR_SHELL__ = {
      invoke(cmd: string, argsJson: string) {
        if (cmd.startsWith("plugin:fs|")) return (w.__fsHostCall as (c: string, a: string) => Promise<string>)(cmd, argsJson);
        const answer = answers[cmd];
        return Promise.resolve(
          JSON.stringify(answer ? { ok: true, value: answer(JSON.parse(argsJson)) ?? null } : { ok: false, error: `Command ${cmd} not found` }),
        );
      },
      onChannelMessage(fn: (id: number, m: unknown) => void) {
        w.__sink = fn;
      },
      onEvent() {},
    };
  });
  await page.goto(suite.site.url);
  await page.waitForSelector(".app");
  return { page, host };
}

const root = () => join(documents, "TolvarNotes");
const records = async (page: Page, key = "tolvar.mirror.synced") =>
  JSON.parse((await page.evaluate((k) => localStorage.getItem(k), key)) ?? "{}") as Record<string, { h: string; m: number; s: number }>;
const readText = (path: string) => readFile(join(root(), path), "utf8").catch(() => null);
const settle = (ms: number) => new Promise((ok) => setTimeout(ok, ms));

/** Whether the workspace the page stored in IndexedDB holds `text` (a note's text is kept as UTF-8 inside). */
const workspaceHolds = (page: Page, text: string) =>
  page.evaluate(
    (needle) =>
      new Promise<boolean>((resolve, reject) => {
        const open = indexedDB.open("tolvar-notes-workspace");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const all = open.result.transaction("updates").objectStore("updates").getAll();
          all.onsuccess = () => {
            const decoder = new TextDecoder();
            resolve((all.result as ArrayBuffer[]).some((u) => decoder.decode(new Uint8Array(u)).includes(needle)));
            open.result.close();
          };
          all.onerror = () => reject(all.error);
        };
      }),
    text,
  );

describe("Markdown folder mirror in the desktop page", () => {
  test("both directions through the folder, and nothing lost or rewritten needlessly", async () => {
    const { page, host } = await openDesktop();
    try {
      // the first-run notes appear as files
      await expect.poll(() => readText("Modèles/Réunion.md")).toContain("# Réunion");
      await expect.poll(() => readText("Bienvenue dans Tolvar Notes.md")).not.toBeNull();
      await settle(1_500); // the echo of those writes

      // a file edited by another program comes back into its note, and is not written again after
      const edited = "# Réunion\n\nÉcrit par un autre programme.\n";
      await writeFile(join(root(), "Modèles/Réunion.md"), edited);
      await expect
        .poll(async () => (await records(page))["TolvarNotes/Modèles/Réunion.md"]?.h)
        .toBe(contentHash(edited));
      await expect.poll(() => workspaceHolds(page, "Écrit par un autre programme.")).toBe(true);
      const before = await stat(join(root(), "Modèles/Réunion.md"));
      await settle(2_000);
      expect(await readText("Modèles/Réunion.md")).toBe(edited);
      expect((await stat(join(root(), "Modèles/Réunion.md"))).mtimeMs).toBe(before.mtimeMs);

      // a file made in a new nested folder becomes a note in two new folders
      await mkdir(join(root(), "Projets/Client"), { recursive: true });
      await writeFile(join(root(), "Projets/Client/Devis.md"), "# Devis\n");
      await expect.poll(async () => Object.keys(await records(page))).toContain("TolvarNotes/Projets/Client/Devis.md");
      await expect
        .poll(async () => Object.keys(await records(page, "tolvar.mirror.syncedDirs")))
        .toEqual(expect.arrayContaining(["TolvarNotes/Projets", "TolvarNotes/Projets/Client"]));
      expect(await workspaceHolds(page, "Projets")).toBe(true);
      expect(await workspaceHolds(page, "# Devis")).toBe(true);

      // deleting a file archives its note: the file is not written back
      await unlink(join(root(), "Bienvenue dans Tolvar Notes.md"));
      await expect.poll(async () => Object.keys(await records(page))).not.toContain("TolvarNotes/Bienvenue dans Tolvar Notes.md");
      await settle(2_000);
      expect(await readText("Bienvenue dans Tolvar Notes.md")).toBeNull();

      // a symlink loop changes nothing
      const filesBefore = await records(page);
      const dirsBefore = await records(page, "tolvar.mirror.syncedDirs");
      await symlink(root(), join(root(), "Boucle"));
      await page.evaluate(() => window.dispatchEvent(new Event("focus")));
      await settle(1_500);
      expect(await records(page)).toEqual(filesBefore);
      expect(await records(page, "tolvar.mirror.syncedDirs")).toEqual(dirsBefore);
      expect((await readdir(root())).sort()).toEqual([".tolvar-mirror", "Boucle", "Guide d'Tolvar Notes.md", "Modèles", "Projets"]);
    } finally {
      host.close();
      await page.context().close();
    }
  });
});
