// Measured in the page: the graph view over n notes, either uniform (about five wiki links each, short texts)
// or a generated realistic workspace (long-tailed sizes, code blocks, links among prose). The time from mounting
// the view to the first frame that shows every node, the frame intervals from then until the layout has
// settled (at least 3 s, until the drawing has not changed for 1.5 s, at most 30 s), a hover on a node (to the
// next frame), and the cost of a record change that touches no link (a note pinned) while the view is open.
import { createRoot } from "react-dom/client";
import "../src/styles";
import * as store from "../src/store";
import { GraphView } from "../src/views/graph/GraphView";
import { median, nextFrame, p95 } from "./frames";
import { makeRealisticWorkspace } from "./realisticWorkspace";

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

async function run(n: number, realistic = false) {
  await store.workspacePersistence.whenSynced;
  const { ids, shown } = writeNotes(n, realistic);
  await settle(1500);
  await store.workspacePersistence.flush(); // the stored copy of the notes is written before the view mounts
  const root = createRoot(document.getElementById("root")!);
  performance.mark("graph-mount");
  const t0 = performance.now();
  root.render(<GraphView onOpenNote={() => {}} />);
  while (document.querySelectorAll(".graph-nodes > g").length < shown) await nextFrame();
  await nextFrame();
  const firstDrawMs = performance.now() - t0;
  const gaps: number[] = [];
  let last = performance.now();
  let changed = last;
  const observer = new MutationObserver(() => (changed = performance.now()));
  observer.observe(document.querySelector(".graph-svg")!, { attributes: true, subtree: true, childList: true });
  const measuring = (now: number) =>
    now - t0 < firstDrawMs + 3000 || (now - changed < 1500 && now - t0 < firstDrawMs + 30_000);
  while (measuring(performance.now())) {
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    gaps.push(now - last);
    last = now;
  }
  observer.disconnect();
  const settledMs = changed - t0;
  await settle(300);
  const change: number[] = [];
  for (let k = 0; k < 7; k++) {
    const t = performance.now();
    store.updateNote(ids[k], { pinned: k % 2 === 0 });
    change.push(performance.now() - t);
    await settle(50);
  }
  // A hover on nodes near the middle of the view: from the pointer's arrival to the next frame, shown.
  const hover: number[] = [];
  const view = document.querySelector(".graph-svg")!.getBoundingClientRect();
  const central = [...document.querySelectorAll<SVGGElement>(".graph-nodes > g:not([display])")].filter((g) => {
    const r = g.getBoundingClientRect();
    return r.x > view.left + 100 && r.x < view.right - 100 && r.y > view.top + 100 && r.y < view.bottom - 100;
  });
  for (let k = 0; k < 5 && central.length > 0; k++) {
    const g = central[(k * 7) % central.length];
    const t = performance.now();
    g.dispatchEvent(new PointerEvent("pointerover", { bubbles: true }));
    await nextFrame();
    hover.push(performance.now() - t);
    g.dispatchEvent(new PointerEvent("pointerout", { bubbles: true, relatedTarget: document.body }));
    await nextFrame();
    await settle(100);
  }
  const drawnLabels = document.querySelectorAll(".graph-nodes text").length;
  // Lines in view: one element each in a small graph, one segment each of the paths of a large one.
  const edges =
    document.querySelectorAll(".graph-edges line").length +
    [...document.querySelectorAll(".graph-edges path")].reduce((c, p) => c + (p.getAttribute("d")?.split("M").length ?? 1) - 1, 0);
  root.unmount();
  return {
    n,
    shown,
    edges,
    firstDrawMs,
    frameMs: median(gaps),
    frameP95Ms: p95(gaps),
    frameMaxMs: Math.max(...gaps),
    settledMs,
    changeMs: median(change),
    hoverMs: median(hover),
    drawnLabels,
  };
}

(window as unknown as { bench: unknown }).bench = { run };
(window as unknown as { ready: boolean }).ready = true;
