// Measured in the page: the graph view over n notes, either uniform (about five wiki links each, short texts)
// or a generated realistic workspace (long-tailed sizes, code blocks, links among prose). The time from mounting
// the view to the first frame that shows every node (one element per node in a small graph; the count the
// canvas of a large one says it drew), the frame intervals from then until the layout has settled (at least
// 3 s, until the view no longer says it is busy, at most 30 s), a hover on a node (to the next frame), and the
// cost of a record change that touches no link (a note pinned) while the view is open.
import { createRoot } from "react-dom/client";
import "../src/styles";
import { startPrefs } from "../src/styles/prefs";
import * as store from "../src/store";
import { GraphView } from "../src/views/graph/GraphView";
import { buildGraphData } from "../src/views/links/workspaceLinks";
import { median, nextFrame, p95 } from "./frames";
import { makeRealisticWorkspace } from "./realisticWorkspace";

startPrefs(); // the display preferences on the root element, as the start-up applies them

// The page's workspace over its own database, as the start-up makes it.
store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));

const settle = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Writes the notes; answers their ids and how many the graph shows (the archived ones are left out). */
function writeNotes(n: number, realistic: boolean): { ids: string[]; shown: number } {
  const ids: string[] = [];
  let shown = 0;
  store.workspaceDoc.transact(() => {
    if (realistic) {
      for (const note of makeRealisticWorkspace(n)) {
        const id = store.createNote({ title: note.title, content: note.text });
        if (note.archived) store.updateNote(id, { archived: true });
        else shown++;
        ids.push(id);
      }
      return;
    }
    for (let i = 0; i < n; i++) {
      const links = Array.from({ length: 5 }, (_, k) => `[[Note ${(i * 7 + k * 131 + 1) % n}]]`).join(" ");
      ids.push(store.createNote({ title: `Note ${i}`, content: `Texte ${i} ${links}` }));
    }
    shown = n;
  });
  return { ids, shown };
}

/** How many nodes the drawing shows: one element each in a small graph, the canvas's count in a large one. */
const drawnNodes = () =>
  Number(document.querySelector(".graph-canvas")?.getAttribute("data-drawn") ?? document.querySelectorAll(".graph-nodes > g").length);

/** Central part of the drawing, 100 px in from each side. */
const central = () => {
  const view = document.querySelector(".graph-svg")!.getBoundingClientRect();
  return { left: view.left + 100, right: view.right - 100, top: view.top + 100, bottom: view.bottom - 100 };
};

/** Hovers on five nodes near the middle of a small graph: from the pointer's arrival to the next frame. */
async function svgHovers(): Promise<number[]> {
  const c = central();
  const marks = [...document.querySelectorAll<SVGGElement>(".graph-nodes > g")].filter((g) => {
    const r = g.getBoundingClientRect();
    return r.x > c.left && r.x < c.right && r.y > c.top && r.y < c.bottom;
  });
  const hover: number[] = [];
  for (let k = 0; k < 5 && marks.length > 0; k++) {
    const g = marks[(k * 7) % marks.length];
    const t = performance.now();
    g.dispatchEvent(new PointerEvent("pointerover", { bubbles: true }));
    await nextFrame();
    hover.push(performance.now() - t);
    g.dispatchEvent(new PointerEvent("pointerout", { bubbles: true, relatedTarget: document.body }));
    await nextFrame();
    await settle(100);
  }
  return hover;
}

/**
 * Hovers on five nodes near the middle of a large graph's canvas, found by moving the pointer across it:
 * from the move that lands on a node to the next frame, which shows it hovered.
 */
async function canvasHovers(): Promise<number[]> {
  const canvas = document.querySelector<HTMLCanvasElement>(".graph-canvas")!;
  const c = central();
  const hover: number[] = [];
  for (let y = c.top; y < c.bottom && hover.length < 5; y += 37) {
    for (let x = c.left; x < c.right && hover.length < 5; x += 5) {
      const t = performance.now();
      canvas.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, clientX: x, clientY: y }));
      await nextFrame();
      if (!canvas.dataset.hovered) continue;
      hover.push(performance.now() - t);
      canvas.dispatchEvent(new PointerEvent("pointerout", { bubbles: true, relatedTarget: document.body }));
      await nextFrame();
      await settle(100);
      break;
    }
  }
  return hover;
}

async function run(n: number, realistic = false) {
  await store.workspacePersistence.whenSynced;
  const { ids, shown } = writeNotes(n, realistic);
  await settle(1500);
  await store.workspacePersistence.flush(); // the stored copy of the notes is written before the view mounts
  const root = createRoot(document.getElementById("root")!);
  performance.mark("graph-mount");
  const t0 = performance.now();
  root.render(<GraphView onOpenNote={() => {}} />);
  while (drawnNodes() < shown) await nextFrame();
  await nextFrame();
  const firstDrawMs = performance.now() - t0;
  const gaps: number[] = [];
  let last = performance.now();
  const busy = () => document.querySelector(".graph-page")?.getAttribute("aria-busy") === "true";
  const measuring = (now: number) => now - t0 < firstDrawMs + 3000 || (busy() && now - t0 < firstDrawMs + 30_000);
  let settledMs = NaN;
  while (measuring(performance.now())) {
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    gaps.push(now - last);
    last = now;
    if (Number.isNaN(settledMs) && !busy()) settledMs = now - t0;
  }
  await settle(300);
  const change: number[] = [];
  for (let k = 0; k < 7; k++) {
    const t = performance.now();
    store.updateNote(ids[k], { pinned: k % 2 === 0 });
    change.push(performance.now() - t);
    await settle(50);
  }
  const hover = document.querySelector(".graph-canvas") ? await canvasHovers() : await svgHovers();
  const links = Number(document.querySelector(".graph-stats")?.textContent?.match(/(\d+) liens/)?.[1] ?? 0);
  root.unmount();
  return {
    n,
    shown,
    edges: links,
    firstDrawMs,
    frameMs: median(gaps),
    frameP95Ms: p95(gaps),
    frameMaxMs: Math.max(...gaps),
    settledMs,
    changeMs: median(change),
    hoverMs: median(hover),
  };
}

/**
 * The same workspace without the view: the first build of the link index over every text, which the view's
 * first drawing waits on (the view asks for the graph's data as it mounts).
 */
async function linkIndex(n: number, realistic = false) {
  await store.workspacePersistence.whenSynced;
  writeNotes(n, realistic);
  await settle(1500);
  await store.workspacePersistence.flush();
  const t0 = performance.now();
  buildGraphData();
  return performance.now() - t0;
}

(window as unknown as { bench: unknown }).bench = { run, linkIndex };
(window as unknown as { ready: boolean }).ready = true;
