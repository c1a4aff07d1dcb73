// Mirror pass costs at workspace scale, on the in-memory disk: wall time of the pass itself (store reads,
// hashing, bookkeeping, the awaits of every call) and the count of file-system calls by kind. Through the
// desktop host each call also pays its bridge round trip.
import { runMirrorPass, type MirrorState } from "../src/mirror/pass";
import type { MirrorFs } from "../src/mirror/fsApi";
import { MemoryFs } from "../src/mirror/testing/memoryFs";
import { mapStorage } from "../src/mirror/testing/harness";
import { freshWorkspace } from "../src/mirror/testing/workspace";
import { createMirrorMemo, followWorkspace } from "../src/mirror/passMemo";
import { loadavg } from "node:os";
import { contentsMap, foldersMap, notesMap } from "../src/store";
import { seededRandom } from "../src/testing/seededRandom";

// Passes keep their hashes and note index between them, as in the app: the memo follows the document.
function followedMemo() {
  const memo = createMirrorMemo();
  return { memo, stop: followWorkspace(memo, { contentsMap, notesMap, foldersMap }) };
}

const words = "projet réunion client note idée tâche suivi budget planning revue équipe produit code design".split(" ");

function populate(n: number, seed: number) {
  const ws = freshWorkspace();
  const rand = seededRandom(seed);
  const folders: (string | null)[] = [null];
  for (let i = 0; i < Math.max(4, Math.round(n / 40)); i++) {
    const parent = folders[Math.floor(rand() * folders.length)];
    folders.push(ws.createFolder(`Dossier ${i} ${words[i % words.length]}`, parent));
  }
  for (let i = 0; i < n; i++) {
    const paragraphs = 2 + Math.floor(rand() * 6);
    let text = `# Note ${i}\n\n`;
    for (let p = 0; p < paragraphs; p++) {
      const len = 20 + Math.floor(rand() * 60);
      text += Array.from({ length: len }, () => words[Math.floor(rand() * words.length)]).join(" ") + "\n\n";
    }
    ws.createNote({ title: `Note ${i} ${words[i % words.length]}`, content: text, folderId: folders[Math.floor(rand() * folders.length)] });
  }
  for (let i = 0; i < 20; i++) ws.attachments.push({ name: `img${String(i).padStart(8, "0")}.png`, mime: "image/png", data: btoa("PNG" + i) });
  return ws;
}

const calls = (fs: MemoryFs) =>
  Object.entries(fs.calls)
    .filter(([, v]) => v > 0)
    .map(([k, v]) => `${k} ${v}`)
    .join(", ");

async function measure(label: string, fs: MemoryFs, run: () => Promise<unknown>, repeat = 1) {
  let best = Infinity;
  let summary = "";
  for (let i = 0; i < repeat; i++) {
    fs.resetCalls();
    const t0 = performance.now();
    await run();
    best = Math.min(best, performance.now() - t0);
    summary = `${fs.totalCalls()} calls (${calls(fs)})`;
  }
  console.log(`  ${label.padEnd(34)} ${best.toFixed(1).padStart(8)} ms   ${summary}`);
}

console.log("Markdown mirror pass, in-memory disk (no host round trips)");
for (const n of [1000, 5000]) {
  const ws = populate(n, n);
  const fs = new MemoryFs();
  const state: MirrorState = { files: new Map(), dirs: new Map(), foldCase: null };
  const storage = mapStorage();
  const { memo, stop } = followedMemo();
  const pass = () => runMirrorPass({ fs, store: ws, state, storage, memo });
  console.log(`${n} notes, ${ws.listFolders().length} folders, 20 attachments`);
  await measure("first pass (empty folder)", fs, pass);
  await measure("quiet pass (best of 5)", fs, pass, 5);
  const notes = ws.listNotes().slice(0, 10);
  for (const note of notes) ws.setNoteContent(note.id, ws.getNoteContent(note.id) + "\nmodifié");
  await measure("10 notes edited in the app", fs, pass);
  const files = fs.listFiles().filter((p) => p.endsWith(".md")).slice(0, 10);
  for (const path of files) fs.outside.write(path, fs.read(path) + "\ndehors");
  await measure("10 files edited outside", fs, pass);
  await measure("quiet pass after them", fs, pass);
  // records from a previous session: the first pass of a new session over an unchanged folder
  const resumed: MirrorState = { files: new Map(state.files), dirs: new Map(state.dirs), foldCase: null };
  stop();
  const fresh = followedMemo();
  fs.resetCalls();
  const t0 = performance.now();
  await runMirrorPass({ fs, store: ws, state: resumed, storage, memo: fresh.memo });
  fresh.stop();
  console.log(`  ${"next session's first pass".padEnd(34)} ${(performance.now() - t0).toFixed(1).padStart(8)} ms   ${fs.totalCalls()} calls (${calls(fs)})`);
}

// A folder of N files met by a first pass (a note per file): its time, and the longest the event loop stayed
// busy meanwhile (the longest gap between ticks of a 1 ms timer), beside the same probe over as long a time of
// nothing but the probe. The page adds rendering and the word index on top; the figures through the host are
// bench/mirror-host.mjs's.
/** The disk as the host serves it: every call answered in a task of its own, as a message round trip is. */
function withRoundTrips(fs: MemoryFs): MirrorFs {
  const later = () => new Promise<void>((ok) => setImmediate(ok));
  return new Proxy(fs, {
    get(target, name, receiver) {
      const value = Reflect.get(target, name, receiver);
      if (typeof value !== "function") return value;
      return async (...args: unknown[]) => {
        await later();
        const answer = await value.apply(target, args);
        await later();
        return answer;
      };
    },
  }) as unknown as MirrorFs;
}

async function longestBlock(run: () => Promise<unknown>): Promise<{ ms: number; longest: number }> {
  let last = performance.now();
  let longest = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last - 1);
    last = now;
  }, 1);
  const t0 = performance.now();
  await run();
  const ms = performance.now() - t0;
  clearInterval(timer);
  return { ms, longest };
}

console.log("First import of a folder, in-memory disk answering each call in a task of its own: the pass and the longest event-loop block during it");
for (const n of [1000, 5000]) {
  const store = freshWorkspace();
  const fs = new MemoryFs();
  for (let i = 0; i < n; i++) fs.outside.write(`TolvarNotes/Dossier ${i % 40}/Note ${i}.md`, `# Note ${i}\n\n${"texte de la note ".repeat(40)}\n`);
  const state: MirrorState = { files: new Map(), dirs: new Map(), foldCase: null };
  const { memo, stop } = followedMemo();
  const idle = await longestBlock(() => new Promise((ok) => setTimeout(ok, 1000)));
  const got = await longestBlock(() => runMirrorPass({ fs: withRoundTrips(fs), store, state, storage: mapStorage(), memo }));
  stop();
  console.log(`  ${n} files: ${got.ms.toFixed(0)} ms; longest block ${got.longest.toFixed(1)} ms (target < 50), with nothing running ${idle.longest.toFixed(1)} ms   [load ${loadavg().map((l) => l.toFixed(2)).join(" ")}]`);
}
