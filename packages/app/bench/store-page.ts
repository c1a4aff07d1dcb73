// Measured in the page itself: the time from this module's start (the store's module load, which opens
// the database) to `whenSynced`, and the cost of the record reads views make while rendering.
const started = performance.now();
const store = await import("../src/store");
const evaluated = performance.now();
await store.workspacePersistence.whenSynced;
const loadedMs = performance.now() - started;
// The database part alone: opened during the store's module load, read until whenSynced.
const dbMs = performance.now() - evaluated;

const WORDS = "projet réunion idée note tâche client budget planning design retour lecture voyage".split(" ");

/** About 2 KB of Markdown: a heading, tags, paragraphs and a list. */
function noteBody(i: number): string {
  const lines = [`# Note ${i}`, "", `#${WORDS[i % WORDS.length]} #suivi/${WORDS[(i * 7) % WORDS.length]}`, ""];
  while (lines.join("\n").length < 1900) {
    lines.push(
      Array.from({ length: 14 }, (_, k) => WORDS[(i + k * 3) % WORDS.length]).join(" ") + ".",
      `- [ ] ${WORDS[(i + lines.length) % WORDS.length]} [[Note ${(i * 31) % 997}]]`,
    );
  }
  return lines.join("\n") + "\n";
}

function seed(n: number): Promise<void> {
  const folders = Array.from({ length: 20 }, (_, k) => store.createFolder(`Dossier ${k}`));
  // In batches, as imports arrive: each batch is one stored update.
  for (let start = 0; start < n; start += 100) {
    store.importMarkdownFiles(
      Array.from({ length: Math.min(100, n - start) }, (_, k) => ({ name: `Note ${start + k}.md`, content: noteBody(start + k) })),
      folders[(start / 100) % folders.length],
    );
  }
  const db = store.workspacePersistence.db!;
  return new Promise((ok, fail) => {
    const tx = db.transaction(["updates"], "readonly");
    tx.oncomplete = () => ok();
    tx.onerror = tx.onabort = () => fail(tx.error);
  });
}

function median(run: () => unknown, times = 15): number {
  const samples: number[] = [];
  for (let k = 0; k < times; k++) {
    const t = performance.now();
    run();
    samples.push(performance.now() - t);
  }
  return samples.sort((a, b) => a - b)[Math.floor(times / 2)];
}

function measure() {
  const notes = store.listNotes().length;
  return {
    notes,
    loadedMs,
    dbMs,
    listNotesMs: median(() => store.listNotes()),
    titleSearchMs: median(() => store.listNotes().filter((n) => n.title.toLowerCase().includes("note 99"))),
    findByTitleMs: median(() => store.findNoteByTitle("absente")),
    listFoldersMs: median(() => store.listFolders()),
  };
}

Object.assign(window, { bench: { seed, measure }, ready: true });
export {};
