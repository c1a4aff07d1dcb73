// Heap kept by views opened and closed over and over, in Chromium over the sources: the live heap after a
// forced collection before, halfway through and after VIEW_HEAP_ROUNDS rounds (200) of each loop, and
// per round over the second half, beside the same rounds of a click on an empty page (the reference).
// VIEW_HEAP_SNAPSHOT_DIR keeps a heap snapshot of each loop before and after its rounds.
// Loops: "note" opens a note, types three letters, opens another; "graph" opens the graph and leaves it;
// "search" types a word in the sidebar's search box and clears it.
import { startBenchPage } from "./bench-page.mjs";

const rounds = Number(process.env.VIEW_HEAP_ROUNDS ?? 200);
const warmup = 6;
const limit = 300_000;
const { url, browser, close } = await startBenchPage("e2e/harness/app.html");

async function newPage() {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  // The page asks the home server whether the visitor is signed in; nobody serves it here.
  await context.addInitScript(() => {
    const realFetch = window.fetch.bind(window);
    window.fetch = (input, init) =>
      String(input) === "/auth/me"
        ? Promise.resolve(new Response('{"authenticated":true,"loginEnabled":true}', { headers: { "content-type": "application/json" } }))
        : realFetch(input, init);
  });
  const page = await context.newPage();
  page.setDefaultTimeout(limit);
  page.on("pageerror", (e) => console.error("page error:", e));
  const cdp = await context.newCDPSession(page);
  const heap = async () => {
    for (let i = 0; i < 3; i++) await cdp.send("HeapProfiler.collectGarbage");
    return (await cdp.send("Runtime.getHeapUsage")).usedSize;
  };
  const snapshot = async (file) => {
    const fs = await import("node:fs");
    const out = fs.openSync(file, "w");
    const write = (c) => fs.writeSync(out, c.chunk);
    cdp.on("HeapProfiler.addHeapSnapshotChunk", write);
    await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
    cdp.off("HeapProfiler.addHeapSnapshotChunk", write);
    fs.closeSync(out);
  };
  return { context, page, heap, snapshot };
}

async function openApp(page) {
  await page.goto(url);
  await page.waitForSelector(".app");
  await page.waitForFunction(() => harness.store.getPersistenceStatus().state !== "loading");
  await page.evaluate(() => {
    const s = harness.store;
    const body = Array.from({ length: 40 }, (_, i) => `## Partie ${i}\n\nDu texte avec **gras**, [[Note B]] et #tag${i}.\n`).join("\n");
    for (let i = 0; i < 30; i++) s.createNote({ title: `Voisine ${i}`, content: `Vers [[Note A]] et [[Voisine ${(i + 1) % 30}]].` });
    s.createNote({ title: "Note A", content: body });
    s.createNote({ title: "Note B", content: body });
  });
}

// No element handle is kept (each would hold its node, and what hangs off it, until disposed).
const shows = (page, selector) => page.waitForFunction((s) => document.querySelector(s) !== null, selector);

const loops = {
  async reference(page) {
    await page.goto("about:blank");
    await page.setContent("<button>rien</button>");
    return async () => page.click("button");
  },
  async note(page) {
    await openApp(page);
    await page.click('.rail-btn[aria-label="Notes"]');
    let i = 0;
    return async () => {
      const title = i++ % 2 ? "Note A" : "Note B";
      await page.click(`.tree-name:text-is("${title}")`);
      await page.waitForFunction((t) => document.querySelector(".note-tab.active")?.getAttribute("title") === t, title);
      await shows(page, ".cm-content");
      await page.click(".cm-content");
      await page.keyboard.type("abc");
    };
  },
  async graph(page) {
    await openApp(page);
    return async () => {
      await page.click('.rail-btn[aria-label="Vue graphe"]');
      await shows(page, ".graph-nodes .node");
      await page.click('.rail-btn[aria-label="Accueil"]');
      await page.waitForFunction(() => document.querySelector(".graph-page") === null);
    };
  },
  async search(page) {
    await openApp(page);
    await page.click('.rail-btn[aria-label="Notes"]');
    const box = 'input[placeholder^="Rechercher"]';
    return async () => {
      await page.fill(box, "gras");
      await page.waitForFunction(() => document.querySelectorAll(".search-result").length > 0);
      await page.fill(box, "");
      await page.waitForFunction(() => document.querySelector(".search-result") === null);
    };
  },
};

const wanted = (process.env.VIEW_HEAP_LOOPS ?? "note,graph,search").split(",");
const mb = (b) => (b / 1e6).toFixed(2);
const results = {};
for (const name of ["reference", ...wanted]) {
  const { context, page, heap, snapshot } = await newPage();
  const snapshots = process.env.VIEW_HEAP_SNAPSHOT_DIR;
  const step = await loops[name](page);
  for (let i = 0; i < warmup; i++) await step();
  const before = await heap();
  if (snapshots) await snapshot(`${snapshots}/${name}-before.heapsnapshot`);
  const half = Math.floor(rounds / 2);
  for (let i = 0; i < half; i++) await step();
  const middle = await heap();
  for (let i = half; i < rounds; i++) await step();
  const after = await heap();
  if (snapshots) await snapshot(`${snapshots}/${name}-after.heapsnapshot`);
  // The second half alone: what each round keeps once the code the loop needs has loaded and compiled.
  const perRound = (after - middle) / (rounds - half);
  results[name] = perRound;
  const ref = results.reference;
  const ratio = name === "reference" ? "" : `  ratio to reference ${(perRound / Math.max(ref, 1)).toFixed(1)}×, excess ${((perRound - ref) / 1e3).toFixed(1)} kB/round`;
  console.log(`${name.padEnd(9)} ${rounds} rounds: heap ${mb(before)} -> ${mb(middle)} -> ${mb(after)} MB, second half ${(perRound / 1e3).toFixed(1)} kB/round${ratio}`);
  await context.close();
}
await close();
