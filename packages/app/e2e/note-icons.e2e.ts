import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { answerSignedIn } from "./support/signedIn";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/note-icons");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

declare const harness: { store: typeof import("../src/store") };

describe("Note icons", () => {
  test("an icon chosen in the note view shows in the tab and the sidebar; an unknown one falls back", async () => {
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(() => {
      if (localStorage.getItem("tolvar.view") === null) localStorage.setItem("tolvar.view", "notes");
    });
    await answerSignedIn(context);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(`${suite.site.url}e2e/harness/app.html`);
    await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
    await page.waitForSelector(".cm-content");
    const id = await page.evaluate(() => harness.store.listNotes().find((n) => n.title === "Bienvenue dans Tolvar Notes")!.id);

    await page.hover(".note-header");
    await page.click(".note-icon-add");
    const picker = page.locator('[role="dialog"][aria-label="Choisir une icône"]');
    await picker.waitFor();
    await page.keyboard.type("réseau");
    await picker.locator('[role="radio"][aria-label="rouge"]').click();
    expect(await picker.locator(".nip-cell").count()).toBe(2);
    await page.screenshot({ path: join(shots, "picker.png") });
    // The picker hangs below its row, inside the window.
    const [row, box] = await Promise.all([page.locator(".note-icon-row").boundingBox(), picker.boundingBox()]);
    expect(box!.y).toBeGreaterThanOrEqual(row!.y + row!.height);
    expect(box!.width).toBe(360);

    await picker.locator('.nip-cell[title="Router"]').click();
    await picker.waitFor({ state: "detached" });
    expect(await page.evaluate((n) => harness.store.getNote(n)!.icon, id)).toBe("lucide:Router:rouge");
    await page.waitForSelector(".note-icon-big svg.lucide-router");
    await page.waitForSelector(".note-tab.active svg.note-tab-icon.lucide-router");
    const treeIcon = page.locator(".tree-item.note.active svg.tree-icon");
    await expect.poll(() => treeIcon.getAttribute("class")).toContain("lucide-router");
    expect(await treeIcon.evaluate((el) => getComputedStyle(el).color)).toBe("rgb(229, 72, 77)");
    await page.screenshot({ path: join(shots, "icon-set.png") });

    // A name this version does not know: the page icon in the tree, nothing in the tab, an empty big button.
    await page.evaluate((n) => harness.store.updateNote(n, { icon: "lucide:Disparue:rouge" }), id);
    await expect.poll(() => treeIcon.getAttribute("class")).toContain("lucide-file-text");
    expect(await page.locator(".note-tab.active .note-tab-icon").count()).toBe(0);
    expect(await page.locator(".note-icon-big").innerHTML()).toBe("");
    expect(errors).toEqual([]);
    await context.close();
  });
});
