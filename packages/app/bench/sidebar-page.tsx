// Measured in the page: React's own render time of the notes sidebar (Profiler actualDuration) for one
// title change, one text change and one search keystroke, with every note at the root (the worst case:
// every row is rendered) or spread over expanded folders.
import { Profiler, StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../src/styles";
import * as store from "../src/store";
import { Sidebar } from "../src/shell/sidebar/Sidebar";
import { sidebarModel } from "../src/shell/sidebar/tree";

let lastRender = 0;
let renders = 0;
let query = "";
let rerender: () => void = () => {};

function Page() {
  return (
    <Profiler id="sidebar" onRender={(_id, _phase, actual) => ((lastRender += actual), renders++)}>
      <Sidebar activeNoteId={null} onOpenNote={() => {}} query={query} onQueryChange={() => {}} onOpenPalette={() => {}} />
    </Profiler>
  );
}

const root = createRoot(document.getElementById("root")!);
rerender = () => root.render(<StrictMode><Page /></StrictMode>);

const settle = () => new Promise((r) => setTimeout(r, 350));

async function measure(step: () => void): Promise<number> {
  await settle();
  lastRender = 0;
  renders = 0;
  step();
  await settle();
  return lastRender;
}

function median(xs: number[]): number {
  return xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
}

async function run(n: number) {
  await store.workspacePersistence.whenSynced;
  store.workspaceDoc.transact(() => {
    store.notesMap.clear();
    store.foldersMap.clear();
    store.contentsMap.clear();
  });
  const ids: string[] = [];
  store.workspaceDoc.transact(() => {
    for (let i = 0; i < n; i++) ids.push(store.createNote({ title: `Note ${i}`, content: `Texte ${i} #suivi/projet${i % 20}` }));
  });
  query = "";
  rerender();
  await settle();
  const title: number[] = [];
  const text: number[] = [];
  const search: number[] = [];
  for (let k = 0; k < 5; k++) {
    title.push(await measure(() => store.updateNote(ids[k], { title: `Note ${k} modifiée` })));
    text.push(await measure(() => store.setNoteContent(ids[k], `Texte modifié ${k}`)));
    search.push(
      await measure(() => {
        query = `texte ${k}`;
        rerender();
      }),
    );
    query = "";
    rerender();
  }
  const reads: number[] = [];
  for (let k = 0; k < 5; k++) {
    const t0 = performance.now();
    sidebarModel(store.listNotes(), store.listFolders());
    reads.push(performance.now() - t0);
  }
  return { n, titleMs: median(title), textMs: median(text), searchMs: median(search), readMs: median(reads) };
}

(window as unknown as { bench: unknown }).bench = { run };
(window as unknown as { ready: boolean }).ready = true;
