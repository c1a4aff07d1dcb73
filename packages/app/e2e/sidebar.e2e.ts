import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterFrames } from "./support/settled";
import { answerSignedIn } from "./support/signedIn";

// The notes sidebar and the note view in the whole page over the sources (e2e/harness/app.html),
// the workspace seeded through the store the harness exposes.

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/views");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

type Store = typeof import("../src/store");
declare const harness: { store: Store };
declare const updates: { count: number };

/** The ids of the seeded workspace, by title or folder name. */
type Ids = Record<string, string>;

/**
 * The page in the notes view, its first-run content replaced by:
 *   Notes: Projets/ (Alpha/ (Spec), Plan, Budget), Zeta/ (Caché), Agenda, Journal, Mémo;
 *   Agenda pinned, Journal favourite, Vieux archived; tags #projet/alpha and #perso.
 */
async function openSeeded(): Promise<{ context: BrowserContext; page: Page; ids: Ids }> {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  await context.addInitScript(() => {
    localStorage.setItem("tolvar.view", "notes");
    localStorage.setItem("tolvar.prefs", JSON.stringify({ theme: "dark" }));
  });
  await answerSignedIn(context);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("close", () => expect(errors).toEqual([]));
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await page.waitForSelector(".sidebar");
  await page.waitForFunction(() => harness.store.listNotes().length > 0); // the first run has seeded
  const ids = await page.evaluate(() => {
    const s = harness.store;
    s.workspaceDoc.transact(() => {
      s.notesMap.clear();
      s.foldersMap.clear();
      s.contentsMap.clear();
    });
    const ids: Record<string, string> = {};
    ids.Projets = s.createFolder("Projets");
    ids.Alpha = s.createFolder("Alpha", ids.Projets);
    ids.Zeta = s.createFolder("Zeta");
    const note = (title: string, folderId: string | null, content = "") => (ids[title] = s.createNote({ title, folderId, content }));
    note("Spec", ids.Alpha, "Cahier des charges #projet/alpha");
    note("Plan", ids.Projets, "Étapes du plan #projet/alpha");
    note("Budget", ids.Projets);
    note("Caché", ids.Zeta);
    note("Agenda", null, "Réunions #perso");
    note("Journal", null);
    note("Mémo", null);
    note("Vieux", null);
    s.updateNote(ids.Agenda, { pinned: true });
    s.updateNote(ids.Journal, { favorite: true });
    s.updateNote(ids.Vieux, { archived: true });
    const w = window as unknown as { updates: { count: number } };
    w.updates = { count: 0 };
    s.workspaceDoc.on("update", () => w.updates.count++);
    return ids;
  });
  await page.waitForSelector('.tree-item.folder[title="Projets"]');
  return { context, page, ids };
}

const row = (page: Page, key: string) => page.locator(`[data-selkey="${key}"]`);
const selected = (page: Page) => page.$$eval(".sidebar-scroll .selected", (els) => els.map((e) => e.getAttribute("data-selkey")));
const barText = (page: Page) => page.locator(".selection-bar .sel-count").textContent();
const noteFolder = (page: Page, id: string) => page.evaluate((id) => harness.store.getNote(id)?.folderId ?? null, id);

async function expandFolder(page: Page, id: string) {
  await row(page, `f:${id}`).click();
  await page.waitForSelector(`[data-selkey="f:${id}"][aria-expanded="true"]`);
}

describe("notes sidebar", () => {
  test("all sections, a nested tree, counts, badges and the tag tree (screenshot)", async () => {
    const { context, page, ids } = await openSeeded();
    await expandFolder(page, ids.Projets);
    await expandFolder(page, ids.Alpha);
    await page.locator("button.section-title", { hasText: "Archivées" }).click();
    const sections = await page.$$eval(".sidebar-scroll .section-title", (els) => els.map((e) => e.textContent!.trim()));
    expect(sections).toEqual(["Épinglées", "Favoris", "Notes", "Tags", "Archivées (1)"]);
    // Tree order: folders first (by name, expanded subtrees inside), then root notes by title.
    const tree = await page.$$eval(".sidebar-section:nth-of-type(3) .tree-item", (els) =>
      els.map((e) => `${"  ".repeat((parseInt((e as HTMLElement).style.paddingLeft) - 10) / 14)}${e.querySelector(".tree-name")!.textContent}${e.querySelector(".tree-count")?.textContent ? ` (${e.querySelector(".tree-count")!.textContent})` : ""}`),
    );
    expect(tree).toEqual(["Projets (3)", "  Alpha (1)", "    Spec", "  Budget", "  Plan", "Zeta (1)", "Agenda", "Journal", "Mémo"]);
    const badges = await page.$$eval(".sidebar-section:nth-of-type(3) .tree-item.note", (els) =>
      els.map((e) => (e.querySelector(".tree-badge") ? e.querySelector(".tree-name")!.textContent : null)).filter(Boolean),
    );
    expect(badges).toEqual(["Agenda", "Journal"]);
    const tags = await page.$$eval(".tree-item.tag", (els) => els.map((e) => `${e.getAttribute("title")}:${e.querySelector(".tree-count")!.textContent}`));
    expect(tags).toEqual(["#perso:1", "#projet:2", "#projet/alpha:2"]);
    await page.screenshot({ path: resolve(shots, "sidebar-sections.png") });
    // A tag row sets the query, and the results replace the sections.
    await page.locator('.tree-item.tag[title="#projet/alpha"]').click();
    expect(await page.inputValue(".search-box input")).toBe("#projet/alpha");
    await page.waitForSelector(".search-result");
    expect(await page.locator(".sidebar-scroll .section-title").textContent()).toBe("2 résultats");
    await context.close();
  });

  test("search results follow edits, renames and delete-plus-create", async () => {
    const { context, page, ids } = await openSeeded();
    const results = () => page.$$eval(".search-result .result-title", (els) => els.map((e) => e.firstChild!.textContent));
    await page.fill(".search-box input", "tournesol");
    await page.waitForSelector(".sidebar-scroll .section-title:text('0 résultat')");
    // Same query, same note count: an edit must still show up.
    await page.evaluate((id) => harness.store.setNoteContent(id, "Un champ de tournesol"), ids.Budget);
    await page.waitForFunction(() => document.querySelectorAll(".search-result").length === 1);
    expect(await results()).toEqual(["Budget"]);
    await page.evaluate((id) => harness.store.updateNote(id, { title: "Budget 2027" }), ids.Budget);
    await page.waitForFunction(() => document.querySelector(".result-title")?.firstChild?.textContent === "Budget 2027");
    // Delete one note and create another: the count is unchanged, the deleted note is gone.
    await page.evaluate((id) => {
      harness.store.deleteNote(id);
      harness.store.createNote({ title: "Tournesols", content: "tournesol encore" });
    }, ids.Budget);
    await page.waitForFunction(() => document.querySelector(".result-title")?.firstChild?.textContent === "Tournesols");
    expect(await results()).toEqual(["Tournesols"]);
    await context.close();
  });

  test("Shift ranges run through an expanded folder and skip a collapsed one's rows; the bar counts them", async () => {
    const { context, page, ids } = await openSeeded();
    await expandFolder(page, ids.Projets); // Alpha stays collapsed: Spec is not rendered
    await row(page, `n:${ids.Plan}`).click(); // plain click: the anchor, opens the note
    await page.waitForSelector(".note-title");
    expect(await selected(page)).toEqual([]);
    await row(page, `n:${ids.Journal}`).click({ modifiers: ["Shift"] });
    expect(await selected(page)).toEqual([`n:${ids.Plan}`, `f:${ids.Zeta}`, `n:${ids.Agenda}`, `n:${ids.Journal}`]);
    expect(await barText(page)).toBe("1 dossier · 3 notes sélectionnés");
    // Upward from the same anchor, through the expanded folder's rows.
    await row(page, `f:${ids.Projets}`).click({ modifiers: ["Shift"] });
    expect(await selected(page)).toEqual([`f:${ids.Projets}`, `f:${ids.Alpha}`, `n:${ids.Budget}`, `n:${ids.Plan}`]);
    expect(await barText(page)).toBe("2 dossiers · 2 notes sélectionnés");
    await page.locator(".sidebar").screenshot({ path: resolve(shots, "sidebar-selection.png") });
    expect(await page.getAttribute(`[data-selkey="f:${ids.Projets}"]`, "aria-expanded")).toBe("true");
    // Mod adds one row; a Shift end hidden in a collapsed folder adds only the clicked row.
    await row(page, `n:${ids.Mémo}`).click({ modifiers: ["ControlOrMeta"] });
    expect(await barText(page)).toBe("2 dossiers · 3 notes sélectionnés");
    // The anchor (Mémo, last Mod-clicked) moves into the collapsed Alpha (a change from elsewhere): it is no longer rendered.
    await page.evaluate(({ note, folder }) => harness.store.updateNote(note, { folderId: folder }), { note: ids.Mémo, folder: ids.Alpha });
    await row(page, `n:${ids.Mémo}`).waitFor({ state: "detached" });
    await row(page, `n:${ids.Journal}`).click({ modifiers: ["Shift"] });
    expect(await selected(page)).toEqual([`n:${ids.Journal}`]);
    expect(await barText(page)).toBe("1 note sélectionné");
    await page.keyboard.press("Escape");
    expect(await page.locator(".selection-bar").count()).toBe(0);
    await context.close();
  });

  test("a row out of sight never stays in the selection nor joins a Shift range; Supprimer cannot reach it", async () => {
    const { context, page, ids } = await openSeeded();
    const archive = page.locator("button.section-title", { hasText: "Archivées" });
    await archive.click();
    await row(page, `n:${ids.Vieux}`).click({ modifiers: ["ControlOrMeta"] });
    expect(await barText(page)).toBe("1 note sélectionné");
    await archive.click();
    await row(page, `n:${ids.Vieux}`).waitFor({ state: "detached" });
    expect(await page.locator(".selection-bar").count()).toBe(0);
    // The anchor (Vieux) is out of sight: the range is the folder alone, from a folder row as from a note row.
    await row(page, `f:${ids.Zeta}`).click({ modifiers: ["Shift"] });
    expect(await selected(page)).toEqual([`f:${ids.Zeta}`]);
    expect(await barText(page)).toBe("1 dossier sélectionné");
    await row(page, `n:${ids.Mémo}`).click({ modifiers: ["ControlOrMeta", "Shift"] });
    expect(await selected(page)).toEqual([`f:${ids.Zeta}`, `n:${ids.Mémo}`]);
    expect(await barText(page)).toBe("1 dossier · 1 note sélectionnés");
    await page.locator(".selection-bar .sel-btn.danger").click();
    await page.locator(".modal-backdrop").waitFor();
    expect(await page.locator(".modal-backdrop").textContent()).not.toContain("Vieux");
    await page.keyboard.press("Escape");
    expect(await page.evaluate((id) => harness.store.getNote(id)?.title ?? null, ids.Vieux)).toBe("Vieux");
    await context.close();
  });

  test("a marquee selects the rows it crosses; a press that moves under 4 px clears, unless Ctrl is held", async () => {
    const { context, page, ids } = await openSeeded();
    const area = (await page.locator(".sidebar-scroll").boundingBox())!;
    const agenda = (await row(page, `n:${ids.Agenda}`).boundingBox())!;
    const memo = (await row(page, `n:${ids.Mémo}`).boundingBox())!;
    // From empty space below the rows up to the middle of Agenda.
    const startY = area.y + area.height - 20;
    const x = area.x + area.width - 12;
    await page.mouse.move(x, startY);
    await page.mouse.down();
    await page.mouse.move(x - 30, agenda.y + agenda.height / 2, { steps: 6 });
    await page.waitForSelector(".sel-marquee");
    expect(await selected(page)).toEqual([`n:${ids.Agenda}`, `n:${ids.Journal}`, `n:${ids.Mémo}`]);
    await page.mouse.up();
    expect(await page.locator(".sel-marquee").count()).toBe(0);
    expect(await barText(page)).toBe("3 notes sélectionnés");
    expect(memo.y).toBeGreaterThan(agenda.y);

    const click = async (dx: number, modifiers: boolean) => {
      // The selection bar now takes the bottom of the sidebar: press on the area's new bottom.
      const box = (await page.locator(".sidebar-scroll").boundingBox())!;
      const y = box.y + box.height - 10;
      if (modifiers) await page.keyboard.down("Control");
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx, y, { steps: 3 });
      await page.mouse.up();
      if (modifiers) await page.keyboard.up("Control");
    };
    await click(3, true);
    expect(await barText(page)).toBe("3 notes sélectionnés");
    await click(3, false);
    expect(await page.locator(".selection-bar").count()).toBe(0);
    await context.close();
  });

  test("a multi-selection dropped on a folder moves every selected note in one update; selected folders stay", async () => {
    const { context, page, ids } = await openSeeded();
    await row(page, `n:${ids.Journal}`).click({ modifiers: ["ControlOrMeta"] });
    await row(page, `n:${ids.Mémo}`).click({ modifiers: ["ControlOrMeta"] });
    await row(page, `f:${ids.Zeta}`).click({ modifiers: ["ControlOrMeta"] });
    await page.evaluate(() => (updates.count = 0));
    await row(page, `n:${ids.Journal}`).dragTo(row(page, `f:${ids.Projets}`));
    await page.waitForFunction(() => updates.count > 0);
    expect(await page.evaluate(() => updates.count)).toBe(1);
    expect([await noteFolder(page, ids.Journal), await noteFolder(page, ids.Mémo)]).toEqual([ids.Projets, ids.Projets]);
    const zeta = await page.evaluate((id) => harness.store.listFolders().find((f) => f.id === id)!.parentId, ids.Zeta);
    expect(zeta).toBeNull();
    expect(await page.locator(".selection-bar").count()).toBe(0);
    expect(await page.getAttribute(`[data-selkey="f:${ids.Projets}"]`, "aria-expanded")).toBe("true");
    expect(await page.locator(".drag-over, .drag-over-root").count()).toBe(0);

    // An unselected note dragged to the root moves alone and keeps the selection.
    await row(page, `n:${ids.Agenda}`).click({ modifiers: ["ControlOrMeta"] });
    await row(page, `n:${ids.Plan}`).dragTo(page.locator(".sidebar-section", { has: page.locator(".section-title", { hasText: /^Notes$/ }) }), {
      targetPosition: { x: 40, y: 8 },
    });
    await page.waitForFunction((id) => harness.store.getNote(id)?.folderId === null, ids.Plan);
    expect(await selected(page)).toEqual([`n:${ids.Agenda}`]);
    await context.close();
  });

  test("folder deletion: the message counts the subtree, cancel keeps it; keep-content acts without a dialog", async () => {
    const { context, page, ids } = await openSeeded();
    const menuItem = (label: string) => page.locator(".menu .menu-item", { hasText: label });
    await row(page, `f:${ids.Projets}`).click({ button: "right" });
    await menuItem("Supprimer le dossier et tout son contenu").click();
    const dialog = page.locator(".dialog-card");
    await dialog.waitFor();
    expect(await dialog.locator("h2, h1, h3").first().textContent()).toBe("Supprimer le dossier et son contenu ?");
    expect(await dialog.locator("p").textContent()).toBe(
      "« Projets » et tout son contenu (1 sous-dossier · 3 notes) seront supprimés définitivement, y compris sur les appareils synchronisés.",
    );
    await dialog.locator("button", { hasText: "Annuler" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await page.evaluate(() => harness.store.listFolders().length)).toBe(3);

    await row(page, `f:${ids.Projets}`).click({ button: "right" });
    await menuItem("Supprimer (contenu conservé)").click();
    await row(page, `f:${ids.Projets}`).waitFor({ state: "detached" });
    expect(await page.locator(".modal-backdrop").count()).toBe(0);
    expect([await noteFolder(page, ids.Plan), await noteFolder(page, ids.Budget)]).toEqual([null, null]);
    expect(await page.evaluate((id) => harness.store.listFolders().find((f) => f.id === id)!.parentId, ids.Alpha)).toBeNull();
    await context.close();
  });

  test("Backspace in the search box edits the query and opens no dialog; outside it asks to delete the selection", async () => {
    const { context, page, ids } = await openSeeded();
    await row(page, `n:${ids.Mémo}`).click({ modifiers: ["ControlOrMeta"] });
    await page.click(".search-box input");
    await page.keyboard.type("ab");
    await page.keyboard.press("Backspace");
    expect(await page.inputValue(".search-box input")).toBe("a");
    await afterFrames(page); // a dialog the key opened would be on screen by now
    expect(await page.locator(".modal-backdrop").count()).toBe(0);
    expect(await page.evaluate((id) => harness.store.getNote(id) !== null, ids.Mémo)).toBe(true);
    // Back to the tree: the selection is still there, and Delete asks before deleting.
    await page.click(".search-box .clear-btn");
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    expect(await barText(page)).toBe("1 note sélectionné");
    await page.keyboard.press("Delete");
    const dialog = page.locator(".dialog-card");
    await dialog.waitFor();
    expect(await dialog.locator("p").textContent()).toBe(
      "1 note (contenu des dossiers inclus) seront supprimés définitivement, y compris sur les appareils synchronisés.",
    );
    await dialog.locator("button.danger-btn").click();
    await page.waitForFunction((id) => harness.store.getNote(id) === null, ids.Mémo);
    expect(await page.locator(".selection-bar").count()).toBe(0);
    await context.close();
  });
});

describe("note view", () => {
  test("breadcrumb, saved indicator, one update per title keystroke, actions menu moves and deletes (screenshot)", async () => {
    const { context, page, ids } = await openSeeded();
    await expandFolder(page, ids.Projets);
    await expandFolder(page, ids.Alpha);
    await row(page, `n:${ids.Spec}`).click();
    await page.waitForSelector(".note-view .cm-content");
    expect(await page.textContent(".breadcrumb-path")).toBe("Projets / Alpha");
    expect(await page.getAttribute(".breadcrumb", "title")).toBe("Projets / Alpha");
    // Saved once the seeded notes' writes have committed.
    await page.waitForFunction(() => /^Enregistré · \d\d:\d\d$/.test(document.querySelector(".saved-indicator")?.textContent ?? ""));
    await page.screenshot({ path: resolve(shots, "note-view.png") });

    // The title: one update per keystroke, typed text kept exactly, the caret where it was.
    await page.fill(".note-title", "");
    await page.evaluate(() => (updates.count = 0));
    await page.locator(".note-title").pressSequentially("Plan");
    expect(await page.evaluate(() => updates.count)).toBe(4);
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.type("x ");
    expect(await page.evaluate((id) => harness.store.getNote(id)!.title, ids.Spec)).toBe("Plx an");
    expect(await page.$eval(".note-title", (el) => (el as HTMLInputElement).selectionStart)).toBe(4);
    await page.keyboard.press("Enter");
    expect(await page.evaluate(() => document.activeElement?.className)).not.toBe("note-title");

    // Moving through the menu, then deleting: cancel keeps, confirm removes and empties the tab.
    const more = page.locator('.note-actions [aria-label="Plus d\'actions"]');
    await more.click();
    const labels = await page.$$eval(".menu > *", (els) => els.map((e) => (e.classList.contains("menu-sep") ? "—" : e.textContent)));
    expect(labels).toEqual([
      "Historique des versions…", "Envoyer vers un Kanban…", "—", "Exporter en PDF", "Exporter en .md", "—", "Déplacer vers…", "Racine", "Projets / Alpha", "Projets", "Zeta", "—", "Archiver", "Supprimer définitivement",
    ]);
    await page.locator(".menu .menu-item", { hasText: "Zeta" }).click();
    await page.waitForFunction(() => document.querySelector(".breadcrumb-path")?.textContent === "Zeta");
    await more.click();
    await page.locator(".menu .menu-item", { hasText: "Supprimer définitivement" }).click();
    const dialog = page.locator(".dialog-card");
    expect(await dialog.locator("p").textContent()).toBe("« Plx an » sera supprimée définitivement, y compris sur les appareils synchronisés.");
    await dialog.locator("button", { hasText: "Annuler" }).click();
    expect(await page.evaluate((id) => harness.store.getNote(id) !== null, ids.Spec)).toBe(true);
    await more.click();
    await page.locator(".menu .menu-item", { hasText: "Supprimer définitivement" }).click();
    await dialog.locator("button.danger-btn").click();
    await page.waitForSelector(".main .empty-card");
    expect(await page.evaluate((id) => harness.store.getNote(id), ids.Spec)).toBeNull();
    await context.close();
  });

  test("\"Exporter en .md\" from the note view and from a sidebar row downloads the note's Markdown", async () => {
    const { context, page, ids } = await openSeeded();
    await row(page, `n:${ids.Agenda}`).click();
    await page.waitForSelector(".note-view .cm-content");
    const download = async (open: () => Promise<void>) => {
      const [file] = await Promise.all([page.waitForEvent("download"), open()]);
      const stream = await file.createReadStream();
      let text = "";
      for await (const chunk of stream) text += chunk.toString("utf8");
      return { name: file.suggestedFilename(), text };
    };
    const fromView = await download(async () => {
      await page.click('.note-actions [aria-label="Plus d\'actions"]');
      await page.locator(".menu .menu-item", { hasText: "Exporter en .md" }).click();
    });
    expect(fromView).toEqual({ name: "Agenda.md", text: "Réunions #perso" });
    await page.evaluate((id) => harness.store.updateNote(id, { title: "Plan: été/hiver" }), ids.Plan);
    await expandFolder(page, ids.Projets);
    const fromRow = await download(async () => {
      await row(page, `n:${ids.Plan}`).click({ button: "right" });
      await page.locator(".menu .menu-item", { hasText: "Exporter en .md" }).click();
    });
    expect(fromRow.name).toBe("Plan- été-hiver.md");
    expect(fromRow.text).toBe("Étapes du plan #projet/alpha");
    await context.close();
  });

  test("toggles, mode button and a note deleted elsewhere", async () => {
    const { context, page, ids } = await openSeeded();
    await row(page, `n:${ids.Mémo}`).click();
    await page.waitForSelector(".note-view .cm-content");
    await page.click('.note-actions [aria-label="Favori"]');
    await page.click('.note-actions [aria-label="Épingler"]');
    const note = await page.evaluate((id) => harness.store.getNote(id)!, ids.Mémo);
    expect([note.favorite, note.pinned]).toEqual([true, true]);
    expect(await page.getAttribute('.note-actions [aria-label="Épingler"]', "title")).toBe("Désépingler");
    const mode = page.locator('.note-actions [aria-label="Afficher le Markdown brut"]');
    await mode.click();
    expect(await mode.getAttribute("aria-pressed")).toBe("true");
    expect(await page.getAttribute(".note-body", "class")).toBe("note-body mode-source");
    await page.evaluate((id) => harness.store.deleteNote(id), ids.Mémo);
    await page.waitForSelector(".main .empty-card");
    await context.close();
  });
});
