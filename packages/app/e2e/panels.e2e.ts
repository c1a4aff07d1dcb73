import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { resolve } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { atRest } from "./support/settled";
import { answerSignedIn } from "./support/signedIn";

// The note's panels (properties, context) and the graph view in the whole page over the sources
// (e2e/harness/app.html), the workspace seeded through the store the harness exposes.

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/panels");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

type Store = typeof import("../src/store");
declare const harness: { store: Store };

type Ids = Record<string, string>;

/**
 * The page in the given view, its first-run content replaced by:
 *   Projet (front matter, headings, tags) linked from Plan and Journal; Plan → Budget; Vieux (archived) → Projet.
 */
async function openSeeded(view = "notes"): Promise<{ context: BrowserContext; page: Page; ids: Ids }> {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript((view) => {
    localStorage.setItem("tolvar.view", view);
  }, view);
  await answerSignedIn(context);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("close", () => expect(errors).toEqual([]));
  await page.goto(`${suite.site.url}e2e/harness/app.html`); // the dev server is slow on a loaded machine
  await page.waitForFunction(() => typeof harness !== "undefined" && harness.store.listNotes().length > 0);
  const ids = await page.evaluate(() => {
    const s = harness.store;
    s.workspaceDoc.transact(() => {
      s.notesMap.clear();
      s.foldersMap.clear();
      s.contentsMap.clear();
    });
    const ids: Record<string, string> = {};
    // Backlinks list the newest first: each note is made on a later millisecond than the one before, so
    // their order is the rule's and never a tie's.
    let last = 0;
    const note = (title: string, content: string) => {
      while (Date.now() <= last) {
        /* the clock moves on within a millisecond */
      }
      ids[title] = s.createNote({ title, content });
      last = Date.now();
    };
    note(
      "Projet",
      "---\nstatut: brouillon\npriorité: 2\nfait: false\nliens:\n  - \"[[Budget]]\"\n---\n# Objectifs\nDu texte #projet/alpha\n## Étapes\nEncore #perso\n",
    );
    note("Plan", "Voir [[Projet]] pour le détail, et [[Budget]].");
    note("Journal", "Hier : avancé sur [[projet]].");
    note("Budget", "Chiffres.");
    note("Seule", "Aucun lien ici.");
    note("Vieux", "Ancien [[Projet]]");
    s.updateNote(ids.Vieux, { archived: true });
    return ids;
  });
  return { context, page, ids };
}

async function openNote(page: Page, title: string) {
  await page.locator(".tree-item.note", { hasText: title }).first().click();
  await page.waitForFunction((t) => (document.querySelector(".note-title") as HTMLInputElement | null)?.value === t, title);
}

const noteText = (page: Page, id: string) => page.evaluate((id) => harness.store.getNoteContent(id), id);

describe("note panels", () => {
  test("properties: edit a value, add a property, link a note by suggestion (screenshot)", async () => {
    const { context, page, ids } = await openSeeded();
    await openNote(page, "Projet");
    const panel = page.locator("section.props-panel");
    await panel.waitFor();
    expect(await panel.locator(".props-key").evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual([
      "statut", "priorité", "fait", "liens",
    ]);
    const statut = panel.getByRole("textbox", { name: "statut" });
    await statut.fill("relu");
    await statut.press("Enter");
    await panel.getByRole("checkbox", { name: "fait" }).check();
    await page.waitForFunction((id) => harness.store.getNoteContent(id).includes("fait: true"), ids.Projet);
    expect(await noteText(page, ids.Projet)).toMatch(/^---\nstatut: relu\npriorité: 2\nfait: true\nliens:\n {2}- "\[\[Budget\]\]"\n---\n# Objectifs/);

    await panel.getByPlaceholder("+").fill("pla");
    await panel.getByRole("listbox", { name: "Notes correspondantes" }).waitFor();
    expect(await panel.getByRole("option").allTextContents()).toEqual([" Plan"]);
    await page.screenshot({ path: resolve(shots, "properties.png") });
    await panel.getByPlaceholder("+").press("Enter");
    await page.waitForFunction((id) => harness.store.getNoteContent(id).includes('"[[Plan]]"'), ids.Projet);

    await panel.getByRole("button", { name: "Ajouter une propriété" }).click();
    await panel.getByPlaceholder("Nom de la propriété").fill("échéance");
    await panel.getByLabel("Type de la propriété").selectOption("date");
    await panel.getByRole("button", { name: "Ajouter", exact: true }).click();
    await page.waitForFunction((id) => harness.store.getNoteContent(id).includes('échéance: ""'), ids.Projet);
    // A link chip opens its note.
    await panel.locator(".props-chip.link a", { hasText: "Budget" }).click();
    await page.waitForFunction(() => (document.querySelector(".note-title") as HTMLInputElement).value === "Budget");
    await context.close();
  });

  test("context panel: outline, backlinks with their preview, tags; a backlink opens its note (screenshot)", async () => {
    const { context, page, ids } = await openSeeded();
    await openNote(page, "Projet");
    const panel = page.locator("aside.right-panel");
    await panel.waitFor();
    expect(await panel.locator(".outline-item").allTextContents()).toEqual(["Objectifs", "Étapes"]);
    expect(await panel.locator(".backlink-title").allTextContents()).toEqual(["Journal", "Plan"]);
    expect(await panel.locator(".tag-chip").allTextContents()).toEqual(["#projet/alpha", "#perso"]);
    await panel.locator(".backlink", { hasText: "Plan" }).hover();
    await page.locator("body > .hover-card").waitFor();
    expect(await page.locator("body > .hover-card").textContent()).toContain("pour le détail");
    await page.screenshot({ path: resolve(shots, "context-panel.png") });

    // A new link typed elsewhere shows up after the panel's debounce.
    await page.evaluate((id) => harness.store.getNoteText(id)!.insert(0, "[[Projet]] "), ids.Seule);
    await page.waitForFunction(() => document.querySelectorAll(".right-panel .backlink").length === 3);

    await panel.locator(".backlink", { hasText: "Plan" }).click();
    await page.waitForFunction(() => (document.querySelector(".note-title") as HTMLInputElement).value === "Plan");
    expect(await panel.locator(".backlink").count()).toBe(0);
    expect(await page.locator("body > .hover-card").count()).toBe(0); // the card left with its row
    expect(await panel.locator(".empty-hint").textContent()).toBe(
      "Aucune note ne pointe vers celle-ci. Utilisez [[Plan]] ailleurs pour créer un lien.",
    );
    // The context panel button hides and shows it.
    await page.getByRole("button", { name: "Panneau contexte" }).click();
    await panel.waitFor({ state: "detached" });
    await context.close();
  });
});

/** The graph's node positions and its zoom: still once the force layout and the fit are done. */
const graphLayout = ".graph-nodes .node, .graph-svg > g";

describe("graph view", () => {
  test("nodes and lines, filter, isolated notes, zoom limits, drag without opening, click opens (screenshot)", async () => {
    const { context, page, ids } = await openSeeded("graph");
    const stats = page.locator(".graph-stats");
    await page.waitForFunction(() => document.querySelector(".graph-stats")?.textContent === "5 notes · 4 liens");
    await atRest(page, graphLayout); // the first fit and a settled layout, for the picture
    await page.screenshot({ path: resolve(shots, "graph.png") });
    const node = (id: string) => page.locator(`.graph-nodes .node[data-id="${id}"]`);
    expect(await node(ids.Projet).locator("text").textContent()).toBe("Projet");

    await page.getByLabel("Filtrer les notes du graphe").fill("PRO");
    expect(await node(ids.Projet).getAttribute("class")).toBe("node matched");
    expect(await node(ids.Budget).getAttribute("class")).toBe("node dimmed");
    await page.getByLabel("Filtrer les notes du graphe").fill("");
    await node(ids.Budget).hover();
    expect(await node(ids.Seule).getAttribute("class")).toBe("node dimmed");
    expect(await page.locator(".graph-edges .edge.highlighted").count()).toBe(2); // Plan → Budget, Projet → Budget

    await page.getByLabel("Notes isolées").uncheck();
    await expect.poll(() => stats.textContent()).toBe("4 notes · 4 liens");
    await page.getByLabel("Notes isolées").check();

    // Zoom limits: labels vanish at the smallest scale.
    for (let i = 0; i < 14; i++) await page.getByRole("button", { name: "Dézoomer" }).click();
    const group = page.locator(".graph-svg > g");
    expect(await group.evaluate((g) => g.style.getPropertyValue("--graph-label-opacity"))).toBe("0.00");
    expect(await group.getAttribute("transform")).toMatch(/scale\(0\.08\)$/);
    await page.getByRole("button", { name: "Recadrer" }).click();
    await atRest(page, graphLayout);

    // A drag of more than 4 pixels moves the node and opens nothing; a plain click opens the note.
    const box = (await node(ids.Budget).locator("circle").boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 40, box.y + box.height / 2 + 30, { steps: 5 });
    await page.mouse.up();
    expect(await page.locator(".graph-page").count()).toBe(1);
    await atRest(page, graphLayout); // the drag reheated the layout: aim once it stands still
    const again = (await node(ids.Plan).locator("circle").boundingBox())!;
    await page.mouse.click(again.x + again.width / 2, again.y + again.height / 2);
    await page.waitForFunction(() => (document.querySelector(".note-title") as HTMLInputElement | null)?.value === "Plan");
    expect(await page.locator(".graph-page").count()).toBe(0);
    await context.close();
  });

  test("renaming a note relabels it without starting the layout over; no note shows the hint", async () => {
    const { context, page, ids } = await openSeeded("graph");
    await page.waitForFunction(() => document.querySelector(".graph-stats")?.textContent === "5 notes · 4 liens");
    await atRest(page, graphLayout);
    const where = (id: string) => page.locator(`.graph-nodes .node[data-id="${id}"]`).getAttribute("transform");
    const before = await where(ids.Seule);
    await page.evaluate((id) => harness.store.updateNote(id, { title: "Seule, renommée" }), ids.Seule);
    await page.waitForFunction((id) => document.querySelector(`.node[data-id="${id}"] text`)?.textContent === "Seule, renommée", ids.Seule);
    const parse = (t: string | null) => t!.match(/translate\(([-\d.e]+),([-\d.e]+)\)/)!.slice(1).map(Number);
    const [x0, y0] = parse(before);
    const [x1, y1] = parse(await where(ids.Seule));
    expect(Math.hypot(x1 - x0, y1 - y0)).toBeLessThan(60); // reheated gently, not thrown back to the centre
    await page.evaluate(() => {
      const s = harness.store;
      s.workspaceDoc.transact(() => {
        s.notesMap.clear();
        s.contentsMap.clear();
      });
    });
    await page.locator(".graph-empty").waitFor();
    expect(await page.locator(".graph-stats").textContent()).toBe("0 notes · 0 liens");
    await context.close();
  });
});
