import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "./support/browser";
import { serveSources, type Served } from "./support/servers";

type Store = typeof import("../src/store");
type HarnessWindow = Window & { store: Store; flushed: () => Promise<void>; ready?: boolean };

let browser: Browser;
let site: Served;

beforeAll(async () => {
  [browser, site] = await Promise.all([launchChromium(), serveSources()]);
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});

async function loaded(page: Page) {
  await page.waitForFunction(() => (window as unknown as HarnessWindow).ready === true);
}

function snapshot(page: Page) {
  return page.evaluate(() => {
    const s = (window as unknown as HarnessWindow).store;
    return {
      notes: s.listNotes(),
      folders: s.listFolders(),
      texts: s.listNotes().map((n) => s.getNoteContent(n.id)),
      attachments: s.listAttachments(),
      status: s.getPersistenceStatus(),
    };
  });
}

test("notes, folders, texts and images survive a reload, in the database tolvar-notes-workspace", async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(new URL("e2e/harness/store.html", site.url).href);
  await loaded(page);
  expect((await snapshot(page)).notes).toEqual([]);

  await page.evaluate(async () => {
    const w = window as unknown as HarnessWindow;
    const s = w.store;
    const folder = s.createFolder("Projets");
    const id = s.createNote({ title: "Plan", content: "---\nstatut: brouillon\n---\n# Plan\n", folderId: folder });
    s.importMarkdownFiles([{ name: "Courses.md", content: "- pain" }, { name: "Idées.md", content: "" }]);
    s.getNoteText(id)!.insert(s.getNoteContent(id).length, "Étape 1\n");
    s.updateNote(id, { pinned: true, icon: "🌱" });
    s.storeImageDataUrl("data:image/png;base64,iVBORw0KGgo=");
    await w.flushed();
  });
  const before = await snapshot(page);
  expect(before.notes).toHaveLength(3);
  expect(before.status).toEqual({ state: "ready", failure: null });

  await page.reload();
  await loaded(page);
  expect(await snapshot(page)).toEqual(before);
  const names = await page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name));
  expect(names).toContain("tolvar-notes-workspace");
  expect(errors).toEqual([]);
  await context.close();
});
