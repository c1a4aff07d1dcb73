import { describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { answerSignedIn } from "./support/signedIn";
import { testLimitMs, waitLimitMs } from "./support/patience";
import { atRest } from "./support/settled";

// A graph large enough to be laid out in the worker and to leave out what is out of view, in the whole
// page over the sources (e2e/harness/app.html).

const suite = chromiumWithSources();

type Store = typeof import("../src/store");
declare const harness: { store: Store };

const notes = 1200;

/** The app showing the graph of `notes` notes, each with two links; `init` runs in the page before the app. */
async function openLargeGraph(init?: () => void) {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(() => localStorage.setItem("tolvar.view", "graph"));
  if (init) await context.addInitScript(init);
  await answerSignedIn(context);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`${suite.site.url}e2e/harness/app.html`);
  await page.waitForFunction(() => typeof harness !== "undefined" && harness.store.listNotes().length > 0);
  await page.evaluate((n) => {
    const s = harness.store;
    s.workspaceDoc.transact(() => {
      s.notesMap.clear();
      s.foldersMap.clear();
      s.contentsMap.clear();
      for (let i = 0; i < n; i++) s.createNote({ title: `Note ${i}`, content: `vers [[Note ${(i + 1) % n}]] et [[Note ${(i * 7 + 3) % n}]]` });
    });
  }, notes);
  await page.waitForFunction((n) => document.querySelector(".graph-stats")?.textContent?.startsWith(`${n} notes · `), notes);
  return { context, page, errors };
}

/**
 * The first node drawn inside the drawing less these margins (px) and hit at its centre, with that centre
 * and its label; null if none.
 */
const nodeInView = (page: import("playwright-core").Page, margin: { left: number; right: number; top: number; bottom: number }) =>
  page.evaluate((m) => {
    const svg = document.querySelector(".graph-svg")!.getBoundingClientRect();
    for (const g of document.querySelectorAll<SVGGElement>(".graph-nodes > g:not([display])")) {
      const r = g.querySelector("circle")!.getBoundingClientRect();
      const x = r.x + r.width / 2;
      const y = r.y + r.height / 2;
      if (x < svg.left + m.left || x > svg.right - m.right || y < svg.top + m.top || y > svg.bottom - m.bottom) continue;
      const hit = document.elementFromPoint(x, y);
      if (hit && g.contains(hit)) return { id: g.dataset.id!, x, y, title: g.querySelector("text")?.textContent ?? "" };
    }
    return null;
  }, margin);

/** Screen centre of the circle of the node with this id. */
const centreOf = (page: import("playwright-core").Page, id: string) =>
  page.evaluate((nodeId) => {
    const r = document.querySelector(`.graph-nodes .node[data-id="${nodeId}"] circle`)!.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, id);

describe("large graph", { timeout: testLimitMs }, () => {
  test("settles from the worker's positions, leaves out what a zoom puts out of view, and a click still opens a note", async () => {
    const { context, page, errors } = await openLargeGraph();
    const where = () =>
      page.evaluate(() => [...document.querySelectorAll(".graph-nodes > g")].map((g) => g.getAttribute("transform")).join(";"));
    // The worker's answers move the nodes; the layout then comes to rest.
    const first = await where();
    await page.waitForFunction((before) => [...document.querySelectorAll(".graph-nodes > g")].map((g) => g.getAttribute("transform")).join(";") !== before, first);
    let last = "";
    await expect.poll(async () => { const now = await where(); const still = now === last; last = now; return still; }, { timeout: waitLimitMs, interval: 1500 }).toBe(true);

    const hidden = () => page.locator('.graph-svg [display="none"]').count();
    await page.getByRole("button", { name: "Recadrer" }).click();
    await expect.poll(hidden).toBe(0);
    for (let i = 0; i < 6; i++) await page.getByRole("button", { name: "Zoomer", exact: true }).click();
    await expect.poll(hidden).toBeGreaterThan(0);

    // Every node left in the drawing lies where the drawing can show it (with the margin for its label).
    const outside = await page.evaluate(() => {
      const svg = document.querySelector(".graph-svg")!.getBoundingClientRect();
      return [...document.querySelectorAll<SVGGElement>(".graph-nodes > g:not([display])")].filter((g) => {
        const r = g.querySelector("circle")!.getBoundingClientRect();
        const cx = r.x + r.width / 2;
        const cy = r.y + r.height / 2;
        const margin = 160 * (r.width / 2 / Number(g.querySelector("circle")!.getAttribute("r")));
        return cx < svg.left - margin - 1 || cx > svg.right + margin + 1 || cy < svg.top - margin - 1 || cy > svg.bottom + margin + 1;
      }).length;
    });
    expect(outside).toBe(0);

    // A click on a node in view opens its note.
    const target = await nodeInView(page, { left: 80, right: 120, top: 80, bottom: 80 });
    expect(target).not.toBeNull();

    // Hovered, its lines are drawn apart in the accent: each of them ends at the hovered node.
    await page.mouse.move(target!.x, target!.y);
    await page.waitForFunction(() => (document.querySelector(".graph-edges .edge.highlighted")?.getAttribute("d") ?? "") !== "");
    const lit = await page.evaluate(() => {
      const node = document.querySelector(".graph-nodes .node.hovered")!.getAttribute("transform")!;
      const [x, y] = node.match(/translate\(([-\d.e]+),([-\d.e]+)\)/)!.slice(1).map(Number);
      const d = document.querySelector(".graph-edges .edge.highlighted")!.getAttribute("d")!;
      const ends = (d.match(/M[^M]+/g) ?? []).map((seg) => seg.match(/-?[\d.e]+/g)!.map(Number));
      const at = (px: number, py: number) => Math.abs(px - x) < 0.5 && Math.abs(py - y) < 0.5;
      return { lines: ends.length, touching: ends.filter(([x1, y1, x2, y2]) => at(x1, y1) || at(x2, y2)).length };
    });
    expect(lit.lines).toBeGreaterThan(0);
    expect(lit.touching).toBe(lit.lines);
    expect(await page.locator(".graph-edges .edge.dimmed").count()).toBe(1);
    // The others are dimmed by their group: only the hovered node and its neighbours are marked.
    expect(await page.locator(".graph-nodes.dimming").count()).toBe(1);
    const marked = await page.locator(".graph-nodes .node.lit").count();
    expect(marked).toBeGreaterThan(1);
    expect(marked).toBeLessThan(20);

    await page.mouse.click(target!.x, target!.y);
    await page.waitForFunction((title) => (document.querySelector(".note-title") as HTMLInputElement | null)?.value === title, target!.title);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("large graph without its layout worker", { timeout: testLimitMs }, () => {
  test("the page lays it out itself when the worker fails, and a dragged node follows the pointer", async () => {
    const { context, page, errors } = await openLargeGraph(() => {
      // A worker that fails as soon as it starts, as one whose script cannot load.
      (window as unknown as { Worker: unknown }).Worker = class {
        onerror: ((e: Event) => void) | null = null;
        constructor() {
          setTimeout(() => this.onerror?.(new Event("error")), 50);
        }
        postMessage() {}
        terminate() {}
      };
    });
    const lines = () => page.evaluate(() => document.querySelector(".graph-edges .edge")?.getAttribute("d") ?? "");
    const before = await lines();
    await page.waitForFunction((d) => (document.querySelector(".graph-edges .edge")?.getAttribute("d") ?? "") !== d, before);
    await page.getByRole("button", { name: "Recadrer" }).click();
    for (let i = 0; i < 4; i++) await page.getByRole("button", { name: "Zoomer", exact: true }).click();
    // Pressed while the layout still moves it, the node would have left the point read for it: on a slow
    // machine the press then lands beside it and pans the view instead.
    await atRest(page, ".graph-nodes > g");

    // A node near the middle, dragged 80 px right: while held, it stays under the pointer.
    const id = (await nodeInView(page, { left: 200, right: 300, top: 150, bottom: 150 }))?.id;
    expect(id).not.toBeNull();
    const start = await centreOf(page, id!);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 80, start.y, { steps: 8 });
    await expect
      .poll(async () => { const c = await centreOf(page, id!); return Math.hypot(c.x - start.x - 80, c.y - start.y) < 3; })
      .toBe(true);
    await page.mouse.up();
    expect(await page.locator(".graph-page").count()).toBe(1); // a drag opens no note
    expect(errors).toEqual([]);
    await context.close();
  });
});
