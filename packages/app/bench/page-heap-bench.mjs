// The page's own JavaScript heap in the real program (test build), after a restart on a generated realistic
// workspace, beside an empty workspace's in the same run: live heap after a full collection (the inspector's
// heap snapshot) by class and by holder, the largest retainers with their path from the root, and the
// engine's held heap (what it keeps from its high-water mark) with the web process's PSS.
// PAGE_HEAP_NOTES (4000), PAGE_HEAP_TOP (30 rows per table), PAGE_HEAP_SNAPSHOT_DIR (keeps the snapshots).
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { freePort } from "./desktop-window.mjs";
import { byHolder, byLabel, dominatorPath, dominators, labeller, parseSnapshot, topRetainers } from "./heap-snapshot.mjs";
import { pageHolders } from "./page-holders.mjs";
import { connectInspector } from "./inspector.mjs";
import {
  load, markdownFileCount, realisticHome, mb, pssByProcess, sleep, startProgram, stopProgram, untilImported,
} from "./program-process.mjs";

const appDir = resolve(import.meta.dirname, "..");
const repoDir = resolve(appDir, "../..");
const bin = process.env.TOLVAR_BIN ?? join(repoDir, "build/native-test/tolvar-notes");
const notes = Number(process.env.PAGE_HEAP_NOTES ?? 4000);
const top = Number(process.env.PAGE_HEAP_TOP ?? 30);
const keepDir = process.env.PAGE_HEAP_SNAPSHOT_DIR ?? null;
const step = (what) => process.stderr.write(`[${new Date().toISOString().slice(11, 19)}] ${what}\n`);

/** The engine's own figures for the page's heap, from the Memory domain's first tracking sample. */
async function heldHeap(inspector) {
  const sample = new Promise((ok) => {
    inspector.on((m) => {
      if (m.method === "Memory.trackingUpdate") ok(m.params.event);
    });
  });
  await inspector.page("Memory.startTracking").catch(() => undefined);
  const event = await Promise.race([sample, sleep(5000).then(() => null)]);
  await inspector.page("Memory.stopTracking").catch(() => undefined);
  const held = {};
  for (const c of event?.categories ?? []) held[c.type] = c.size;
  return held;
}

/** Each worker's live heap after a full collection (its snapshot's cells), as the Worker domain lists them. */
async function workerHeaps(inspector) {
  await inspector.page("Worker.enable").catch(() => undefined);
  for (let i = 0; i < 20 && inspector.workers.size === 0; i++) await sleep(100);
  const out = [];
  for (const w of inspector.workers.values()) {
    // A collection asked for before the Heap domain is enabled is never answered.
    await inspector.worker(w.workerId, "Heap.enable", {}, 10_000).catch(() => undefined);
    await inspector.worker(w.workerId, "Heap.gc", {}, 60_000).catch(() => undefined);
    const snap = await inspector.worker(w.workerId, "Heap.snapshot", {}, 60_000).catch(() => null);
    if (!snap) continue;
    const g = parseSnapshot(snap.snapshotData);
    out.push({ url: w.url, live: g.size.reduce((a, b) => a + b, 0) });
  }
  return out;
}

/** One workspace: import, restart, then the page's heap after a full collection. */
async function measure(count) {
  const { home, notesDir, markdownBytes } = realisticHome("tolvar-page-heap-", count);
  try {
    step(`${count} notes: first start (import)`);
    let port = await freePort();
    const first = startProgram(bin, home, { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` });
    const files = markdownFileCount(notesDir);
    const imported = await untilImported(first.pid, port, files, 900_000, 30_000);
    await stopProgram(first);
    step(`${count} notes: imported in ${(imported.ms / 1000).toFixed(0)} s, restart`);
    port = await freePort();
    const again = startProgram(bin, home, { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` });
    try {
      // Loaded once the restart's mirror pass has compared every file; quiet, or 20 s more at most.
      const settled = await untilImported(again.pid, port, files, 300_000, 20_000);
      step(`${count} notes: loaded in ${(settled.ms / 1000).toFixed(0)} s, snapshot`);
      const inspector = await connectInspector(port);
      const held = await heldHeap(inspector);
      const pss = pssByProcess(again.pid);
      await inspector.page("Heap.enable"); // a collection asked for before it is never answered
      await inspector.page("Heap.gc", {}, 120_000);
      const { snapshotData } = await inspector.page("Heap.snapshot", {}, 600_000);
      const workers = await workerHeaps(inspector);
      inspector.close();
      step(`${count} notes: snapshot of ${mb(snapshotData.length)}`);
      if (keepDir) writeFileSync(join(keepDir, `page-${count}.heapsnapshot`), snapshotData);
      return { count, markdownBytes, imported, settled, held, pss, workers, snapshot: parseSnapshot(snapshotData), load: load() };
    } finally {
      await stopProgram(again);
    }
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  }
}

function analyse(m) {
  const g = m.snapshot;
  const dom = dominators(g);
  const label = labeller(g);
  let live = 0;
  for (let v = 0; v < g.count; v++) if (dom.idom[v] >= 0) live += g.size[v];
  return { ...m, g, dom, label, live, labels: byLabel(g, label, dom.idom), holders: byHolder(g, dom, pageHolders) };
}

const pad = (s, n) => String(s).padStart(n);

/** Rows of `with` beside the same key's figure of `empty`, the largest growth first. */
function beside(title, withNotes, empty, key, size, rows) {
  const base = new Map(empty.map((r) => [r[key], r]));
  const grown = withNotes.map((r) => ({ r, e: base.get(r[key]), d: size(r) - size(base.get(r[key]) ?? { size: 0 }) }));
  grown.sort((a, b) => b.d - a.d);
  console.log(`\n${title}: with notes / empty / growth (count with notes)`);
  for (const { r, e, d } of grown.slice(0, rows)) {
    console.log(`  ${pad(mb(size(r)), 10)} ${pad(mb(e ? size(e) : 0), 10)} ${pad(mb(d), 10)}  ${pad(r.count ?? r.holders, 8)}  ${r[key]}`);
  }
}

if (keepDir) mkdirSync(keepDir, { recursive: true });
const empty = analyse(await measure(0));
const full = analyse(await measure(notes));
for (const m of [empty, full]) {
  const held = Object.entries(m.held).map(([k, v]) => `${k} ${mb(v)}`).join(", ");
  console.log(
    `${pad(m.count, 5)} notes (${mb(m.markdownBytes)} Markdown): page heap live ${mb(m.live)} in ${m.dom.reachable} cells; ` +
      `engine's figures before the collection: ${held || "none"}; web process PSS ${mb(m.pss.by.WebKitWebProcess)}; ` +
      `import ${(m.imported.ms / 1000).toFixed(0)} s${m.imported.quiet ? "" : "*"} (${m.imported.progress.files} files recorded, ` +
      `${m.imported.progress.records} stored records of ${mb(m.imported.progress.bytes)}), ` +
      `restart settled ${(m.settled.ms / 1000).toFixed(0)} s${m.settled.quiet ? "" : "*"}   load ${m.load}`,
  );
  console.log(
    `        workers' live heaps: ${m.workers.map((w) => `${mb(w.live)} (${String(w.url).split("/").pop()})`).join(", ") || "none listed"}`,
  );
}
console.log(`live heap growth ${mb(full.live - empty.live)} for ${mb(full.markdownBytes)} of Markdown: ratio ${((full.live - empty.live) / full.markdownBytes).toFixed(2)}   load ${load()}`);
beside("By holder (nearest recognised dominator)", full.holders, empty.holders, "name", (r) => r.size, top);
beside("By class (objects by their property names)", full.labels, empty.labels, "label", (r) => r.size, top);
console.log(`\nLargest retainers with ${notes} notes (retained, self, path from the root down the dominator tree)`);
for (const v of topRetainers(full.g, full.dom, 1 << 20).slice(0, top)) {
  console.log(`  ${pad(mb(full.dom.retained[v]), 10)} ${pad(mb(full.g.size[v]), 9)}  ${dominatorPath(full.g, full.dom, full.label, v)}`);
}
