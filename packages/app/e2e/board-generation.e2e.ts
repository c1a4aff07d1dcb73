import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { BrowserContext, Page, Route } from "playwright-core";
import { signedInContext } from "./support/signedIn";

const suite = chromiumWithSources();
const shots = resolve(import.meta.dirname, "../test-results/board-generation");

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
});

declare const harness: { store: typeof import("../src/store"); boards: typeof import("../src/boards") };

const answer = [
  "Voici le tableau :\n```json\n",
  JSON.stringify({
    name: "Lancement du site",
    columns: [
      { title: "À faire", color: "gris", cards: [{ title: "Maquettes", content: "- [ ] Accueil\n- [ ] Contact", start: "2030-05-02", due: "2030-05-06" }] },
      { title: "En cours", color: "orange", cards: [{ title: "Textes", content: "", start: "", due: "" }] },
    ],
  }),
  "\n```\nBonne continuation !",
];

/** The home server's AI gateway, answering each chat with the pieces above as its event stream. */
async function standInGateway(context: BrowserContext, bodies: Record<string, unknown>[], status = 200) {
  await context.route("**/api/v1/ai/chat", async (route: Route) => {
    bodies.push(JSON.parse(route.request().postData() ?? "{}"));
    if (status !== 200) {
      await route.fulfill({ status, contentType: "application/json", body: JSON.stringify({ error: "Passerelle IA indisponible." }) });
      return;
    }
    const events = [...answer.map((delta) => ({ delta })), { done: true }].map((e) => `data: ${JSON.stringify(e)}\n\n`).join("");
    await route.fulfill({ status: 200, contentType: "text/event-stream", body: events });
  });
}

async function openKanban(context: BrowserContext): Promise<Page> {
  await context.addInitScript(() => {
    localStorage.setItem("tolvar.view", "kanban");
    localStorage.setItem("tolvar.ai", JSON.stringify({ enabled: true, provider: "claude-code" }));
  });
  const page = await context.newPage();
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await page.waitForSelector(".kanban-view");
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
  return page;
}

const boardColumns = (page: Page) =>
  page.$$eval(".kanban-column", (cols) =>
    cols.map((c) => `${c.querySelector(".kanban-col-title")?.textContent}: ${Array.from(c.querySelectorAll(".kanban-card-title"), (t) => t.textContent).join(", ")}`),
  );

describe("Board generation", () => {
  test("from the empty state a pasted brief becomes a board; from the header its columns are appended", async () => {
    const context = await signedInContext(suite.browser, { viewport: { width: 1280, height: 800 } });
    const bodies: Record<string, unknown>[] = [];
    await standInGateway(context, bodies);
    const page = await openKanban(context);

    await page.getByRole("button", { name: "Générer avec l'IA" }).click();
    const dialog = page.getByRole("dialog", { name: "Générer un Kanban avec l'IA" });
    await dialog.locator(".kanban-ai-input").fill("Organiser le lancement du site : maquettes, textes.");
    await page.screenshot({ path: join(shots, "dialog-wide.png") });
    await dialog.getByRole("button", { name: "Générer" }).click();

    await expect.poll(() => page.$eval(".kanban-tab.active", (t) => t.textContent)).toBe("Lancement du site");
    expect(await page.$(".kanban-ai")).toBeNull();
    expect(await boardColumns(page)).toEqual(["À faire: Maquettes", "En cours: Textes"]);
    expect(await page.$eval(".kanban-card .kanban-checkprog", (e) => e.textContent?.trim())).toBe("0/2");
    const today = await page.evaluate(() => harness.boards.todayIso());
    expect(bodies[0].prompt).toBe("Texte :\n\nOrganiser le lancement du site : maquettes, textes.");
    expect(String(bodies[0].system)).toContain(`la date d'aujourd'hui est ${today}.`);

    await page.getByTitle("Générer avec l'IA").click();
    await dialog.getByRole("radio", { name: "Ajouter au tableau courant" }).check();
    await dialog.locator(".kanban-ai-input").fill("Encore une étape.");
    await dialog.getByRole("button", { name: "Générer" }).click();
    await expect.poll(() => boardColumns(page)).toEqual(["À faire: Maquettes", "En cours: Textes", "À faire: Maquettes", "En cours: Textes"]);
    expect(await page.$$eval(".kanban-tab", (t) => t.length)).toBe(1);
    await page.screenshot({ path: join(shots, "board-wide.png") });
    await context.close();
  });

  test("a gateway failure is shown in the dialog, which keeps the text and writes nothing", async () => {
    const context = await signedInContext(suite.browser, { viewport: { width: 420, height: 800 } });
    await standInGateway(context, [], 503);
    const page = await openKanban(context);
    await page.getByRole("button", { name: "Générer avec l'IA" }).click();
    const dialog = page.getByRole("dialog", { name: "Générer un Kanban avec l'IA" });
    await dialog.locator(".kanban-ai-input").fill("Un brief.");
    await dialog.getByRole("button", { name: "Générer" }).click();
    await expect.poll(() => dialog.getByRole("alert").textContent()).toBe("Passerelle IA indisponible.");
    expect(await dialog.locator(".kanban-ai-input").inputValue()).toBe("Un brief.");
    expect(await page.evaluate(() => harness.boards.listBoards().length)).toBe(0);
    await page.screenshot({ path: join(shots, "dialog-error-narrow.png") });
    await context.close();
  });
});
