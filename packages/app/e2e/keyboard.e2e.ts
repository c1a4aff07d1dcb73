import { describe, expect, test } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { chromiumWithSources } from "./support/suite";
import { signedInContext } from "./support/signedIn";

// The main actions without a mouse, in the whole page over the sources (e2e/harness/app.html): the
// context menu of a sidebar row, the tab strip, the note header from the editor, a card between columns.

const suite = chromiumWithSources();

type Store = typeof import("../src/store");
declare const harness: { store: Store };

async function openApp(view: "notes" | "kanban" = "notes"): Promise<{ context: BrowserContext; page: Page }> {
  const context = await signedInContext(suite.browser);
  await context.addInitScript((v) => localStorage.setItem("tolvar.view", v), view);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("close", () => expect(errors).toEqual([]));
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await page.waitForSelector(".app");
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
  return { context, page };
}

/** Replaces the first-run notes with a folder "Projets" holding "Plan", and the notes "Agenda" and "Mémo". */
async function seedNotes(page: Page): Promise<Record<string, string>> {
  await page.waitForFunction(() => harness.store.listNotes().length > 0);
  const ids = await page.evaluate(() => {
    const s = harness.store;
    s.workspaceDoc.transact(() => {
      s.notesMap.clear();
      s.foldersMap.clear();
      s.contentsMap.clear();
    });
    const projets = s.createFolder("Projets");
    return {
      Projets: projets,
      Plan: s.createNote({ title: "Plan", folderId: projets, content: "Étapes" }),
      Agenda: s.createNote({ title: "Agenda", folderId: null, content: "Réunions du lundi" }),
      Memo: s.createNote({ title: "Mémo", folderId: null, content: "Idées" }),
    };
  });
  await page.waitForSelector('.tree-item.folder[title="Projets"]');
  return ids;
}

const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return { cls: el?.className ?? "", text: el?.textContent ?? "", label: el?.getAttribute("aria-label") ?? "" };
  });

describe("the sidebar's context menu from the keyboard", () => {
  test.each([
    ["Shift+F10 on a folder row", "folder", "Shift+F10"],
    ["the Menu key on a note row", "note", "ContextMenu"],
  ])("%s opens the row's menu, focused; arrows and Enter choose, Escape gives the focus back", async (_what, kind, key) => {
    const { context, page } = await openApp();
    const ids = await seedNotes(page);
    const row = page.locator(`[data-selkey="${kind === "folder" ? `f:${ids.Projets}` : `n:${ids.Agenda}`}"]`);
    await row.first().focus();
    await page.keyboard.press(key);
    await page.locator(".menu").waitFor();
    const first = await page.locator(".menu .menu-item").first().textContent();
    expect(await focused(page)).toMatchObject({ cls: "menu-item", text: first });
    // The row's own tooltip does not stand over the menu.
    expect(await row.first().getAttribute("title")).toBeNull();
    await page.keyboard.press("Escape");
    await page.locator(".menu").waitFor({ state: "detached" });
    expect((await focused(page)).cls).toContain("tree-item");

    await page.keyboard.press(key);
    await page.locator(".menu").waitFor();
    if (kind === "folder") {
      // "Nouvelle note ici", reached by the arrows, makes a note in the folder.
      const labels = await page.locator(".menu .menu-item").allTextContents();
      const at = labels.indexOf("Nouvelle note ici");
      expect(at).toBeGreaterThanOrEqual(0);
      for (let i = 0; i < at; i++) await page.keyboard.press("ArrowDown");
      expect((await focused(page)).text).toBe("Nouvelle note ici");
      await page.keyboard.press("Enter");
      await page.waitForFunction((folder) => harness.store.listNotes().filter((n) => n.folderId === folder).length === 2, ids.Projets);
    } else {
      const labels = await page.locator(".menu .menu-item").allTextContents();
      // Up from the first item goes round to the last.
      await page.keyboard.press("ArrowUp");
      expect((await focused(page)).text).toBe(labels[labels.length - 1]);
      await page.keyboard.press("Home");
      expect((await focused(page)).text).toBe(labels[0]);
    }
    await context.close();
  });
});

describe("the note tabs", () => {
  test("are one Tab stop; the arrows, Home and End go from tab to tab and open the note of each", async () => {
    const { context, page } = await openApp();
    await seedNotes(page);
    const openNote = async (title: string) => {
      await page.locator(`.sidebar .tree-item.note[title="${title}"]`).first().click();
      await page.waitForFunction((t) => document.querySelector(".note-tab.active")?.getAttribute("title") === t, title);
    };
    await openNote("Agenda");
    await page.keyboard.press("Control+t");
    await page.waitForFunction(() => document.querySelectorAll(".note-tab").length === 2);
    await openNote("Mémo");
    const tabIndexes = await page.$$eval(".note-tab", (tabs) => tabs.map((t) => (t as HTMLElement).tabIndex));
    expect(tabIndexes).toEqual([-1, 0]);

    await page.locator(".note-tab.active").focus();
    const state = () =>
      page.evaluate(() => ({
        focused: document.activeElement?.getAttribute("title"),
        active: document.querySelector(".note-tab.active")?.getAttribute("title"),
        title: (document.querySelector(".note-title") as HTMLInputElement | null)?.value,
      }));
    await page.keyboard.press("ArrowLeft");
    await page.waitForFunction(() => (document.querySelector(".note-title") as HTMLInputElement | null)?.value === "Agenda");
    expect(await state()).toEqual({ focused: "Agenda", active: "Agenda", title: "Agenda" });
    await page.keyboard.press("ArrowLeft"); // round the start
    await page.waitForFunction(() => (document.querySelector(".note-title") as HTMLInputElement | null)?.value === "Mémo");
    expect(await state()).toEqual({ focused: "Mémo", active: "Mémo", title: "Mémo" });
    await page.keyboard.press("Home");
    await page.waitForFunction(() => document.querySelector(".note-tab.active")?.getAttribute("title") === "Agenda");
    expect(await state()).toEqual({ focused: "Agenda", active: "Agenda", title: "Agenda" });
    await page.keyboard.press("End");
    await page.waitForFunction(() => document.querySelector(".note-tab.active")?.getAttribute("title") === "Mémo");
    expect((await state()).focused).toBe("Mémo");
    await context.close();
  });
});

describe("from the editor to the note header and back", () => {
  test("F6 goes to the title, Shift+Tab reaches the header's buttons, F6 comes back where the caret was", async () => {
    const { context, page } = await openApp();
    await seedNotes(page);
    await page.locator(`.sidebar .tree-item.note[title="Agenda"]`).first().click();
    await page.locator(".cm-content").waitFor();
    await page.locator(".cm-content").click();
    await page.keyboard.press("End");
    await page.keyboard.press("F6");
    expect((await focused(page)).label).toBe("Titre de la note");
    await page.keyboard.press("Shift+Tab");
    expect((await focused(page)).cls).toBe("note-icon-add");
    await page.keyboard.press("Shift+Tab");
    expect((await focused(page)).label).toBe("Plus d'actions");
    await page.keyboard.press("Enter");
    await page.locator(".menu").waitFor();
    await page.keyboard.press("Escape");
    await page.locator(".menu").waitFor({ state: "detached" });
    expect((await focused(page)).label).toBe("Plus d'actions");
    for (const label of ["Panneau contexte", "Épingler", "Favori"]) {
      await page.keyboard.press("Shift+Tab");
      expect((await focused(page)).label).toBe(label);
    }
    await page.keyboard.press("F6");
    expect((await focused(page)).cls).toContain("cm-content");
    await page.keyboard.type(" !");
    await page.waitForFunction(
      () => harness.store.listNotes().some((n) => n.title === "Agenda" && harness.store.getNoteContent(n.id) === "Réunions du lundi !"),
    );
    await context.close();
  });
});

describe("a card moved from the keyboard", () => {
  test("Alt+Right and Alt+Left move the focused card between columns, Alt+Down within one; the focus follows", async () => {
    const { context, page } = await openApp();
    await page.click('.rail-btn[aria-label="Tableaux Kanban"]');
    await page.click("text=Créer un tableau");
    await page.locator(".dialog-card input").fill("Clavier");
    await page.locator(".dialog-card button[type=submit]").click();
    await page.waitForFunction(() => document.querySelectorAll(".kanban-column").length === 3);
    await page.locator(".kanban-column").nth(0).locator(".kanban-add-btn").click();
    const input = page.locator(".kanban-column").nth(0).locator(".kanban-add-card input");
    for (const t of ["Un", "Deux"]) {
      await input.fill(t);
      await input.press("Enter");
    }
    await input.press("Escape");
    const columns = () => page.$$eval(".kanban-column", (cols) => cols.map((c) => Array.from(c.querySelectorAll(".kanban-card-title"), (t) => t.textContent)));
    const focusedCard = () => page.evaluate(() => document.activeElement?.querySelector(".kanban-card-title")?.textContent ?? null);
    await page.waitForFunction(() => document.querySelectorAll(".kanban-card").length === 2);
    await page.locator(".kanban-card", { hasText: "Un" }).focus();

    await page.keyboard.press("Alt+ArrowRight");
    await page.waitForFunction(() => document.querySelectorAll(".kanban-column")[1].querySelectorAll(".kanban-card").length === 1);
    expect(await columns()).toEqual([["Deux"], ["Un"], []]);
    await page.waitForFunction(() => document.activeElement?.querySelector(".kanban-card-title")?.textContent === "Un");
    await page.keyboard.press("Alt+ArrowLeft");
    await page.waitForFunction(() => document.querySelectorAll(".kanban-column")[0].querySelectorAll(".kanban-card").length === 2);
    expect(await columns()).toEqual([["Un", "Deux"], [], []]);
    await page.waitForFunction(() => document.activeElement?.querySelector(".kanban-card-title")?.textContent === "Un");
    await page.keyboard.press("Alt+ArrowDown");
    await page.waitForFunction(() => document.querySelector(".kanban-column .kanban-card-title")?.textContent === "Deux");
    expect(await columns()).toEqual([["Deux", "Un"], [], []]);
    await page.waitForFunction(() => document.activeElement?.querySelector(".kanban-card-title")?.textContent === "Un");
    expect(await focusedCard()).toBe("Un");
    await context.close();
  });
});
