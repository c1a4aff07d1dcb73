import { expect, test } from "vitest";
import type { Page } from "playwright-core";
import { chromiumWithSources } from "./support/suite";
import type { WorkspacePersistence } from "../src/store/persistence";

type Store = typeof import("../src/store");
type HarnessWindow = Window & { store: Store; flushed: () => Promise<void>; ready?: boolean };

const suite = chromiumWithSources();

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
  const context = await suite.browser.newContext();
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(new URL("e2e/harness/store.html", suite.site.url).href);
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

test("large notes, kept as files by the suite.browser, survive reloads before and after the records merge", async () => {
  const context = await suite.browser.newContext();
  const page = await context.newPage();
  await page.goto(new URL("e2e/harness/store.html", suite.site.url).href);
  await loaded(page);
  await page.evaluate(async () => {
    const w = window as unknown as HarnessWindow;
    // Forty imports of about 120 KB: a paste-sized record each, enough loose bytes to merge on the next load.
    for (let k = 0; k < 40; k++) w.store.importMarkdownFiles([{ name: `Gros ${k}.md`, content: `# ${k}\n` + "ligne importée é\n".repeat(7000) }]);
    w.store.createNote({ title: "Énorme", content: "collé ".repeat(200_000) });
    await w.flushed();
  });
  const before = await snapshot(page);
  const forms = () =>
    page.evaluate(async () => {
      const db = ((window as unknown as HarnessWindow).store.workspacePersistence as WorkspacePersistence).db!;
      const values = await new Promise<unknown[]>((ok, fail) => {
        const req = db.transaction(["updates"], "readonly").objectStore("updates").getAll();
        req.onsuccess = () => ok(req.result);
        req.onerror = () => fail(req.error);
      });
      return values.map((v) => (v instanceof Blob ? "blob" : "bytes"));
    });
  expect((await forms()).filter((f) => f === "blob")).toHaveLength(1);

  await page.reload();
  await loaded(page);
  expect(await snapshot(page)).toEqual(before);
  await expect.poll(forms).toEqual(["blob"]);
  await page.reload();
  await loaded(page);
  expect(await snapshot(page)).toEqual(before);
  await context.close();
});
