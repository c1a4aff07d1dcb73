import { describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import { answerSignedIn } from "./support/signedIn";
import { testLimitMs } from "./support/patience";
import { afterFrames } from "./support/settled";

// A graph large enough to be painted on a canvas, laid out in the worker and to leave out what is out of
// view, in the whole page over the sources (e2e/harness/app.html).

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
 * A node drawn inside the canvas less these margins (px), found by moving the pointer across it until the
 * canvas says a node is hovered: its id and the middle of the run of points on it (the first point hit
 * lies on its rim, which a rounded pointer position can miss); null if none. A hovered node is drawn larger
 * and on top, so the run may cross a neighbour that covers it when it is not hovered: the middle counts only
 * if the pointer arriving there from outside hovers the same node, as the test's real pointer will.
 */
const nodeInView = (page: import("playwright-core").Page, margin: { left: number; right: number; top: number; bottom: number }) =>
  page.evaluate(async (m) => {
    const canvas = document.querySelector<HTMLCanvasElement>(".graph-canvas")!;
    const view = canvas.getBoundingClientRect();
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const at = async (x: number, y: number) => {
      canvas.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, clientX: x, clientY: y }));
      await frame();
      return canvas.dataset.hovered;
    };
    const leave = async () => {
      canvas.dispatchEvent(new PointerEvent("pointerout", { bubbles: true, relatedTarget: document.body }));
      await frame();
    };
    for (let y = Math.round(view.top + m.top); y < view.bottom - m.bottom; y += 23) {
      for (let x = Math.round(view.left + m.left); x < view.right - m.right; x += 4) {
        const id = await at(x, y);
        if (!id) continue;
        let end = x;
        while ((await at(end + 1, y)) === id) end += 1;
        const middle = Math.round((x + end) / 2);
        await leave();
        const fromOutside = await at(middle, y);
        await leave();
        if (fromOutside === id) return { id, x: middle, y };
        x = end;
      }
    }
    return null;
  }, margin);

const drawn = (page: import("playwright-core").Page) => page.evaluate(() => Number(document.querySelector(".graph-canvas")?.getAttribute("data-drawn")));
const settled = (page: import("playwright-core").Page) => page.waitForFunction(() => document.querySelector(".graph-page")?.getAttribute("aria-busy") === "false");
/** The fewest nodes the canvas drew in any frame from now until the layout rests (after two more frames). */
const fewestDrawnUntilRest = (page: import("playwright-core").Page) =>
  page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    let fewest = Infinity;
    const busy = () => document.querySelector(".graph-page")?.getAttribute("aria-busy") === "true";
    for (let after = 0; after < 2; after += busy() ? 0 : 1) {
      await frame();
      fewest = Math.min(fewest, Number(document.querySelector(".graph-canvas")?.getAttribute("data-drawn")));
    }
    return fewest;
  });
const hovered = (page: import("playwright-core").Page) => page.evaluate(() => document.querySelector(".graph-canvas")?.getAttribute("data-hovered") ?? null);

describe("large graph", { timeout: testLimitMs }, () => {
  test("drawn on a canvas, settles from the worker, leaves out what a zoom puts out of view, a click opens a note", async () => {
    const { context, page, errors } = await openLargeGraph();
    // The notes came while the view was open (it had fitted the first ones): fitted again while the layout
    // still spreads them, all are drawn in every frame until it rests, with no element per note; and fitted
    // once more at rest.
    await page.locator(".graph-canvas").waitFor();
    expect(await page.locator(".graph-nodes .node").count()).toBe(0);
    await page.getByRole("button", { name: "Recadrer" }).click();
    expect(await fewestDrawnUntilRest(page)).toBe(notes);
    await settled(page);
    await page.getByRole("button", { name: "Recadrer" }).click();
    await expect.poll(() => drawn(page)).toBe(notes);
    for (let i = 0; i < 6; i++) await page.getByRole("button", { name: "Zoomer", exact: true }).click();
    await expect.poll(() => drawn(page)).toBeLessThan(notes);
    expect(await drawn(page)).toBeGreaterThan(0);

    // The pointer over a node hovers it, off it hovers nothing; a click on it opens its note.
    const target = await nodeInView(page, { left: 80, right: 120, top: 80, bottom: 80 });
    expect(target).not.toBeNull();
    await page.mouse.move(target!.x, target!.y);
    await expect.poll(() => hovered(page)).toBe(target!.id);
    const box = (await page.locator(".graph-canvas").boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height + 40); // below the canvas, over the page
    await expect.poll(() => hovered(page)).toBeNull();
    const title = await page.evaluate((id) => harness.store.listNotes().find((n) => n.id === id)!.title, target!.id);
    await page.mouse.click(target!.x, target!.y);
    await page.waitForFunction((t) => (document.querySelector(".note-title") as HTMLInputElement | null)?.value === t, title);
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
    // The page's own layout comes to rest.
    await settled(page);
    await page.getByRole("button", { name: "Recadrer" }).click();
    for (let i = 0; i < 4; i++) await page.getByRole("button", { name: "Zoomer", exact: true }).click();

    // A node near the middle, dragged 80 px right: released there, it is the node under the pointer.
    const target = await nodeInView(page, { left: 200, right: 300, top: 150, bottom: 150 });
    expect(target).not.toBeNull();
    await page.mouse.move(target!.x, target!.y);
    await expect.poll(() => hovered(page)).toBe(target!.id);
    await page.mouse.down();
    await page.mouse.move(target!.x + 80, target!.y, { steps: 8 });
    await afterFrames(page, 3); // the layout's steps place the held node where the pointer is
    await page.mouse.up();
    await expect.poll(() => hovered(page)).toBe(target!.id);
    expect(await page.locator(".graph-page").count()).toBe(1); // a drag opens no note
    expect(errors).toEqual([]);
    await context.close();
  });
});
