// Measured in the page: the workspace's first search index. The notes are written into the document before
// the search module loads, as stored notes are at start-up; then the time from loading the module to the
// first answer of a query with free words, and every main-thread task over 50 ms meanwhile (Long Tasks API).
// The notes are uniform (about 2 KB) or a generated realistic workspace. The references, in the same run: the same notes indexed at once on this thread by the index class itself,
// and by plain MiniSearch (same fields and search options, tags as a field), each up to its answer.
import MiniSearch from "minisearch";
import * as store from "../src/store";
import { extractTags } from "../src/markdown/analysis";
import { NoteSearchIndex } from "../src/search/noteIndex";
import { tokenize } from "../src/search/searchTokens";
import { buildWorkers, minNotesToShare } from "../src/search/wordIndexClient";
import { makeCorpus } from "./corpus";
import { makeRealisticWorkspace } from "./realisticWorkspace";

// The page's workspace over its own database, as the start-up makes it.
store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));

const settle = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function run(n: number, realistic = false) {
  await store.workspacePersistence.whenSynced;
  const corpus = realistic ? makeRealisticWorkspace(n) : makeCorpus(n, 3);
  store.workspaceDoc.transact(() => {
    for (const c of corpus) store.createNote({ title: c.title, content: c.text });
  });
  await settle(2500); // the persistence writes the new notes first
  const word = corpus[0].text.split(/\s+/).find((w) => /^\p{L}{5,}$/u.test(w)) ?? "note";

  const longTasks: number[] = [];
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longTasks.push(entry.duration);
  });
  observer.observe({ type: "longtask", buffered: false });
  const t0 = performance.now();
  const search = await import("../src/search");
  let ids: string[] = [];
  await new Promise<void>((resolve) => {
    const ask = () => {
      const answer = search.searchNotesIfReady(word);
      if (answer) {
        ids = answer.map((row) => row.note.id);
        resolve();
      }
    };
    search.subscribeSearchIndex(ask);
    ask();
  });
  const readyMs = performance.now() - t0;
  await settle(200);
  observer.disconnect();

  const notes = store.listNotes();
  const t1 = performance.now();
  const reference = new NoteSearchIndex();
  reference.rebuild(notes.map((note) => [note, store.getNoteContent(note.id)] as const));
  reference.indexPending();
  const referenceIds = reference.search(word).map((row) => row.note.id);
  const referenceMs = performance.now() - t1;

  const t2 = performance.now();
  const mini = new MiniSearch({ fields: ["title", "content", "tags"], tokenize });
  for (const note of notes) {
    const content = store.getNoteContent(note.id);
    mini.add({ id: note.id, title: note.title, content, tags: extractTags(content).join(" ") });
  }
  const miniHits = mini.search(word, { boost: { title: 3, tags: 2 }, prefix: true, fuzzy: 0.2, combineWith: "AND" }).length;
  const miniSearchMs = performance.now() - t2;
  return {
    n,
    wordWorkers: n >= minNotesToShare ? buildWorkers(navigator.hardwareConcurrency) : 1,
    readyMs,
    referenceMs,
    miniSearchMs,
    miniHits,
    sameAnswer: ids.length > 0 && ids.join() === referenceIds.join(),
    longTasks: longTasks.length,
    longestMs: Math.max(0, ...longTasks),
  };
}

(window as unknown as { bench: unknown }).bench = { run };
(window as unknown as { ready: boolean }).ready = true;
