// Measured in the page: the notes sidebar at a given number of notes, a fifth of them (at least 60) in one large folder
// and the rest at the root (every root row is in the tree). For each action, the time from the action to
// the frame after it has been drawn (rAF, then a message: style, layout and paint are done), and React's
// own render time (Profiler actualDuration) of the title, text and search changes.
import { Profiler, StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../src/styles";
import * as store from "../src/store";
import { startPrefs, updatePrefs } from "../src/styles/prefs";
import { Sidebar } from "../src/shell/sidebar/Sidebar";
import { SidebarRecords } from "../src/shell/sidebar/sidebarRecords";
import { searchNotes } from "../src/search";
import { median, nextFrame, p95 } from "./frames";
import { makeRealisticWorkspace } from "./realisticWorkspace";

startPrefs(); // the display preferences on the root element, as the start-up applies them

// The page's workspace over its own database, as the start-up makes it.
store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));

let lastRender = 0;
let query = "";
let rerender: () => void = () => {};

function Page() {
  return (
    <Profiler id="sidebar" onRender={(_id, _phase, actual) => (lastRender += actual)}>
      <Sidebar activeNoteId={null} onOpenNote={() => {}} query={query} onQueryChange={() => {}} onOpenPalette={() => {}} />
    </Profiler>
  );
}

const root = createRoot(document.getElementById("root")!);
rerender = () => root.render(<StrictMode><Page /></StrictMode>);

const settle = () => new Promise((r) => setTimeout(r, 350));

/** React's render time of what `step` sets off. */
async function renderTime(step: () => void): Promise<number> {
  await settle();
  lastRender = 0;
  step();
  await settle();
  return lastRender;
}

/** From `step` to the frame that shows its outcome. */
async function toPaint(step: () => void): Promise<number> {
  await settle();
  await nextFrame();
  const t0 = performance.now();
  step();
  await nextFrame();
  return performance.now() - t0;
}


const area = () => document.querySelector<HTMLElement>(".sidebar-scroll")!;
const folderRow = (id: string) => document.querySelector<HTMLElement>(`[data-selkey="f:${id}"]`)!;

/** Frame intervals while the list scrolls 120 px a frame, back and forth, for `frames` frames. */
async function scrollFrames(frames: number): Promise<number[]> {
  const el = area();
  el.scrollTop = 0;
  await nextFrame();
  const gaps: number[] = [];
  let dir = 1;
  let last = performance.now();
  for (let i = 0; i < frames; i++) {
    const max = el.scrollHeight - el.clientHeight;
    if ((dir > 0 && el.scrollTop >= max) || (dir < 0 && el.scrollTop <= 0)) dir = -dir;
    el.scrollTop += dir * 120;
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    gaps.push(now - last);
    last = now;
  }
  el.scrollTop = 0;
  return gaps;
}

/** Uniform notes: a fifth (at least 60) in one large folder, the rest at the root. */
function writeUniform(n: number): { ids: string[]; big: string } {
  const ids: string[] = [];
  let big = "";
  store.workspaceDoc.transact(() => {
    big = store.createFolder("Grand dossier");
    // Expanding draws at most a screen of rows: at every size the folder holds more than a screen, so
    // the 100-note figure does the same drawing and the ratio shows what grows with the workspace.
    const firstInFolder = n - Math.max(Math.floor(n / 5), 60);
    for (let i = 0; i < n; i++) {
      const folderId = i >= firstInFolder ? big : null;
      ids.push(store.createNote({ title: `Note ${String(i).padStart(5, "0")}`, folderId, content: `Texte ${i} #suivi/projet${i % 20}` }));
    }
  });
  return { ids, big };
}

/** A generated realistic workspace in its folders; the folder expanded is the one holding the most notes. */
function writeRealistic(n: number): { ids: string[]; big: string } {
  const ids: string[] = [];
  const folders = new Map<string, string>();
  const held = new Map<string, number>();
  store.workspaceDoc.transact(() => {
    for (const note of makeRealisticWorkspace(n)) {
      let parent: string | null = null;
      note.folderPath.forEach((name, i) => {
        const key = note.folderPath.slice(0, i + 1).join("/");
        let id = folders.get(key);
        if (!id) folders.set(key, (id = store.createFolder(name, parent)));
        parent = id;
      });
      const id = store.createNote({ title: note.title, content: note.text, folderId: parent });
      if (note.archived) store.updateNote(id, { archived: true });
      if (parent) held.set(parent, (held.get(parent) ?? 0) + 1);
      ids.push(id);
    }
  });
  const big = [...held].sort((a, b) => b[1] - a[1])[0][0];
  return { ids, big };
}

async function run(n: number, runs = 7, realistic = false) {
  await store.workspacePersistence.whenSynced;
  store.workspaceDoc.transact(() => {
    store.notesMap.clear();
    store.foldersMap.clear();
    store.contentsMap.clear();
  });
  const { ids, big } = realistic ? writeRealistic(n) : writeUniform(n);
  // The search index takes the new notes in first, so that its slices do not land in the figures.
  searchNotes(""); // no free words: those are the worker's to answer
  query = "";
  rerender();
  await settle();
  const title: number[] = [];
  const titlePaint: number[] = [];
  const text: number[] = [];
  const search: number[] = [];
  const expand: number[] = [];
  const theme: number[] = [];
  for (let k = 0; k < runs; k++) {
    titlePaint.push(await toPaint(() => store.updateNote(ids[k * 5], { title: `Note ${k} modifiée ${n}` })));
    expand.push(await toPaint(() => folderRow(big).click()));
    await toPaint(() => folderRow(big).click());
    theme.push(await toPaint(() => updatePrefs({ theme: k % 2 === 0 ? "dark" : "light" })));
    title.push(await renderTime(() => store.updateNote(ids[k * 5], { title: `Note ${k} revue` })));
    text.push(await renderTime(() => store.setNoteContent(ids[k * 5], `Texte modifié ${k}`)));
    search.push(
      await renderTime(() => {
        query = `texte ${k}`;
        rerender();
      }),
    );
    query = "";
    rerender();
  }
  await settle();
  const gaps = await scrollFrames(120);
  // What the sidebar reads at a title change: the kept model with the edited note patched in.
  const reads: number[] = [];
  const records = new SidebarRecords();
  const stop = records.attach();
  records.current();
  for (let k = 0; k < 5; k++) {
    store.updateNote(ids[k * 5], { title: `Note ${k} relue` });
    const t0 = performance.now();
    records.current();
    reads.push(performance.now() - t0);
  }
  stop();
  return {
    n,
    elements: document.querySelectorAll(".sidebar *").length,
    titlePaintMs: median(titlePaint),
    expandMs: median(expand),
    themeMs: median(theme),
    scrollFrameMs: median(gaps),
    scrollP95Ms: p95(gaps),
    titleMs: median(title),
    textMs: median(text),
    searchMs: median(search),
    readMs: median(reads),
  };
}

(window as unknown as { bench: unknown }).bench = { run };
(window as unknown as { ready: boolean }).ready = true;
