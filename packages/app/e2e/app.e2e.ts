import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { workspaceWritten } from "./support/settled";
import { answerSignedIn } from "./support/signedIn";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/app");
const fixture = (name: string) => readFileSync(resolve(import.meta.dirname, "../src/shell/fixtures", name), "utf8");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

type Store = typeof import("../src/store");
declare const harness: { store: Store };

interface Workspace {
  notes: { id: string; title: string; folderId: string | null; archived: boolean }[];
  folders: { id: string; name: string; parentId: string | null }[];
  texts: Record<string, string>;
}

/**
 * A browser profile whose stand-in home server reports the visitor as signed in; `before` records,
 * at document start, what the root looks like when #root first gets a child.
 */
async function newProfile() {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(() => {
    const w = window as unknown as { themeAtFirstChild?: string | null };
    new MutationObserver((_, obs) => {
      const root = document.getElementById("root");
      if (root && root.childElementCount > 0 && w.themeAtFirstChild === undefined) {
        w.themeAtFirstChild = document.documentElement.getAttribute("data-theme");
        obs.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  await answerSignedIn(context);
  return context;
}

async function open(context: Awaited<ReturnType<typeof newProfile>>): Promise<Page> {
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("close", () => expect(errors).toEqual([]));
  await page.goto(`${suite.site.url}e2e/harness/app.html`); // the dev server's first page is slow under load
  await page.waitForSelector(".app");
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
  return page;
}

const workspace = (page: Page): Promise<Workspace> =>
  page.evaluate(() => {
    const s = harness.store;
    const notes = s.listNotes().map((n) => ({ id: n.id, title: n.title, folderId: n.folderId, archived: n.archived }));
    return {
      notes,
      folders: s.listFolders().map((f) => ({ id: f.id, name: f.name, parentId: f.parentId })),
      texts: Object.fromEntries(notes.map((n) => [n.title, s.getNoteContent(n.id)])),
    };
  });

const tabTitles = (page: Page) => page.$$eval(".note-tab", (t) => t.map((e) => e.getAttribute("title")));

describe("start-up and first run", () => {
  test("a fresh profile: themed before the first render, seeded once, welcome note in the one tab, dashboard view", async () => {
    const context = await newProfile();
    const page = await open(context);
    expect(await page.evaluate(() => (window as unknown as { themeAtFirstChild: string }).themeAtFirstChild)).toBe("light");
    await page.waitForSelector(".dashboard-view");
    const ws = await workspace(page);
    expect(ws.folders.map((f) => [f.name, f.parentId])).toEqual([["Modèles", null]]);
    expect(ws.notes.map((n) => n.title).sort()).toEqual(["Bienvenue dans Tolvar Notes", "Guide d'Tolvar Notes", "Réunion"]);
    expect(ws.notes.find((n) => n.title === "Réunion")!.folderId).toBe(ws.folders[0].id);
    expect(ws.texts).toEqual({
      "Bienvenue dans Tolvar Notes": fixture("welcome.md"),
      "Guide d'Tolvar Notes": fixture("guide.md"),
      Réunion: fixture("meeting.md"),
    });
    expect(await page.$eval(".rail-btn.active", (b) => b.getAttribute("aria-label"))).toBe("Accueil");
    await expect.poll(() => page.$$eval(".recent-title", (t) => t.map((e) => e.textContent).sort())).toEqual([
      "Bienvenue dans Tolvar Notes", "Guide d'Tolvar Notes", "Réunion",
    ]);
    await page.screenshot({ path: join(shots, "first-run-home.png") });
    // The welcome note waits in the tab of the notes view.
    await page.click('.rail-btn[aria-label="Notes"]');
    await expect.poll(() => tabTitles(page)).toEqual(["Bienvenue dans Tolvar Notes"]);
    await page.waitForSelector(".cm-content");
    await page.screenshot({ path: join(shots, "first-run.png") });

    // A reload keeps the tab and seeds nothing more: the very notes seeded (before the new database was
    // open) were stored.
    await page.waitForFunction(() => localStorage.getItem("tolvar.tabs2")?.includes('"active":0'));
    await workspaceWritten(page); // the seed's updates, before the page goes away
    await page.reload();
    await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
    await expect.poll(() => tabTitles(page)).toEqual(["Bienvenue dans Tolvar Notes"]);
    const ids = (w: Workspace) => w.notes.map((n) => n.id).sort();
    expect(ids(await workspace(page))).toEqual(ids(ws));
    await context.close();
  });

  test("a workspace whose only note is archived is not seeded; its tab comes back after a reload", async () => {
    const context = await newProfile();
    const page = await open(context);
    await expect.poll(async () => (await workspace(page)).notes.length).toBe(3);
    await page.evaluate(() => {
      const s = harness.store;
      for (const n of s.listNotes()) s.deleteNote(n.id);
      const id = s.createNote({ title: "Archivée" });
      s.updateNote(id, { archived: true });
      localStorage.setItem("tolvar.tabs2", JSON.stringify({ tabs: [id, "disparue"], active: 1 }));
      localStorage.setItem("tolvar.view", "notes");
    });
    await workspaceWritten(page);
    await page.reload();
    await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
    await expect.poll(() => tabTitles(page)).toEqual(["Archivée", "Nouvel onglet"]);
    const ws = await workspace(page);
    expect(ws.notes.map((n) => n.title)).toEqual(["Archivée"]);
    await context.close();
  });
});

describe("frame", () => {
  test("shortcuts: Mod+T adds an empty tab on the notes view, Mod+N fills it, Mod+\\ and the reveal button toggle the sidebar", async () => {
    const context = await newProfile();
    const page = await open(context);
    await page.waitForSelector(".dashboard-view");
    await page.waitForFunction(() => localStorage.getItem("tolvar.tabs2")?.includes('"active":0'));
    await page.keyboard.press("Control+t");
    await expect.poll(() => tabTitles(page)).toEqual(["Bienvenue dans Tolvar Notes", "Nouvel onglet"]);
    expect(await page.evaluate(() => localStorage.getItem("tolvar.view"))).toBe("notes");
    await page.waitForSelector(".empty-state");
    await page.keyboard.press("Meta+n");
    await expect.poll(() => tabTitles(page)).toEqual(["Bienvenue dans Tolvar Notes", "Nouvelle note"]);
    await page.keyboard.press("Control+\\");
    expect(await page.$eval(".app", (a) => a.className)).toBe("app sidebar-collapsed");
    await page.click(".sidebar-reveal");
    expect(await page.$eval(".app", (a) => a.className)).toBe("app");
    // Middle-button press closes a tab.
    await page.click(".note-tab >> nth=0", { button: "middle" });
    await expect.poll(() => tabTitles(page)).toEqual(["Nouvelle note"]);
    await context.close();
  });

  test("the window handler takes its combinations and leaves the others to the browser", async () => {
    const context = await newProfile();
    const page = await open(context);
    const taken = await page.evaluate(() =>
      (
        [
          ["k", { ctrlKey: true }], ["K", { metaKey: true, shiftKey: true }], ["e", { metaKey: true }],
          ["P", { ctrlKey: true, shiftKey: true }], ["N", { metaKey: true, shiftKey: true }], ["s", { ctrlKey: true }],
          ["k", {}], ["g", { ctrlKey: true }],
        ] as [string, KeyboardEventInit][]
      ).map(([key, mods]) => {
        const e = new KeyboardEvent("keydown", { key, ...mods, cancelable: true, bubbles: true });
        window.dispatchEvent(e);
        return e.defaultPrevented;
      }),
    );
    expect(taken).toEqual([true, true, true, false, false, false, false, false]);
    await context.close();
  });

  test("a narrow window shows the top bar; its menu button slides the rail in and the backdrop closes it", async () => {
    const context = await newProfile();
    const page = await open(context);
    await page.setViewportSize({ width: 700, height: 800 });
    expect(await page.isVisible(".mobile-topbar")).toBe(true);
    const railLeft = () => page.$eval(".left-rail", (r) => r.getBoundingClientRect().right);
    await expect.poll(railLeft).toBeLessThanOrEqual(0);
    await page.click(".mobile-hamburger");
    expect(await page.getAttribute(".mobile-hamburger", "aria-expanded")).toBe("true");
    await expect.poll(railLeft).toBe(54);
    await page.mouse.click(650, 400); // on the backdrop, beside the drawer
    await expect.poll(() => page.$eval(".app", (a) => a.classList.contains("drawer-open"))).toBe(false);
    await page.setViewportSize({ width: 1280, height: 800 });
    expect(await page.isVisible(".mobile-topbar")).toBe(false);
    await context.close();
  });

  test("dropping a.md, b.png and C.TXT imports two notes at the root and says so", async () => {
    const context = await newProfile();
    const page = await open(context);
    await expect.poll(async () => (await workspace(page)).notes.length).toBe(3);
    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(["# A\n"], "a.md"));
      dt.items.add(new File([new Uint8Array([137, 80, 78, 71])], "b.png", { type: "image/png" }));
      dt.items.add(new File(["texte"], "C.TXT"));
      const over = new DragEvent("dragover", { dataTransfer: dt, cancelable: true, bubbles: true });
      document.body.dispatchEvent(over);
      (window as unknown as { overAccepted: boolean }).overAccepted = over.defaultPrevented;
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, cancelable: true, bubbles: true }));
    });
    const dialog = await page.waitForSelector('[role="alertdialog"]');
    expect(await dialog.getAttribute("aria-label")).toBe("Import terminé");
    expect(await dialog.textContent()).toContain("2 notes importées.");
    expect(await page.evaluate(() => (window as unknown as { overAccepted: boolean }).overAccepted)).toBe(true);
    const ws = await workspace(page);
    expect(ws.notes.filter((n) => n.title === "a" || n.title === "C.TXT").map((n) => n.folderId)).toEqual([null, null]);
    await context.close();
  });
});
