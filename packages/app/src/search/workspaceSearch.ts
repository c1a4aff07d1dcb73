import type { AbstractType, YEvent } from "yjs";
import {
  currentWorkspace,
  getNote,
  getNoteContent,
  listNotes,
  afterWorkspaceDrawn,
  type NoteRecord,
  type Workspace,
} from "../store";
import { NoteSearchIndex, type SearchOptions, type SearchResult } from "./noteIndex";
import { parseSearchQuery } from "./searchQuery";
import type { IndexedNote } from "./searchProtocol";
import { StoredNoteTable } from "./storedNoteTable";
import type { TagTreeNode } from "./tagTree";
import { minNotesForHelper, startWordIndex } from "./wordIndexClient";

export { parseSearchQuery } from "./searchQuery";
export type { SearchOptions, SearchResult, TagTreeNode };

// The workspace's search index. Notes are taken in, in slices between other work, after the
// stored notes have loaded; their words are indexed in further slices. From then on the
// document's own change events keep it current: a keystroke in the search box costs one
// query, never a rebuild, and an edit in a note costs that note's re-indexing, in the
// background or at the next search.
//
// Views ask through `searchNotesIfReady` and `tagTreeIfReady`, which do at most a frame's
// worth of the waiting work on the spot: a search typed while a large workspace is still
// being indexed gets no answer yet (the view keeps what it showed), the slices carry on, and
// `subscribeSearchIndex` tells the view when to ask again. `searchNotes` and `buildTagTree`
// always answer, finishing the work first.
//
// Where the page can run a worker, the words are indexed there instead (seconds of work over a
// large workspace; a first build is made in helper workers, stopped once their words are merged
// into the main one's index, so that its texts' garbage goes with them): the slices here only read
// the notes and their tags and pass them on, and a view's query with free words is answered by the
// worker, over every change passed on before it.
//
// The worker keeps its index between sessions (storedIndex.ts). At a start it takes up the stored one and tells
// what it holds of each note; the first build then waits for it (a bounded while) and for the workspace's notes,
// and sends only the notes whose title or text differ from the stored ones, and the removals; the others' words
// are not indexed again. Until that build is in, searches have no answer, as during any first build.

const changed = new Set<string>();
let built = false;
/**
 * The slices start once the loaded notes are on screen: until then they would only hold back the first
 * view, which does not need the index (a view's question meanwhile is answered on the spot, see above).
 */
let drawn = false;
/**
 * What the workspace holds is known: its stored notes are in the document (or none were ever stored). Until
 * then a search has no answer: over the notes in so far it would say that nothing matches.
 */
let notesKnown = false;
/** The batches sent to the worker by the end of the last full build: indexed, the words are all in. */
let builtBatches = 0;
let building: { ids: string[]; next: number; startedAt: number; stored: StoredNoteTable | null; kept: number; sent: number } | null =
  null;
/**
 * The worker's stored index: awaited, what it holds (until the first build uses it), or none (never one, or
 * given up or used).
 */
let stored: "awaited" | StoredNoteTable | "none" = "none";
/** How long a first build waits for the worker's stored index once the workspace's notes are known (ms). */
export const storedIndexWaitMs = 20_000;
let pumping = false;
/** A view got no answer since the work last caught up, and waits to be told. */
let waiting = false;
let version = 0;
const listeners = new Set<() => void>();
/** Notes read in this slice, to pass on to the worker in one message. */
const outbox = {
  upserts: new Map<string, [IndexedNote, string]>(),
  removals: new Set<string>(),
  /** Notes the worker's index holds as they are: their records only. */
  kept: new Map<string, IndexedNote>(),
};

function notifyViews(): void {
  waiting = false;
  version++;
  for (const listener of [...listeners]) listener();
}

/** The notes are taken in again from the start, as the index was reset. */
function buildAgain(): void {
  built = false;
  building = null;
  notYet();
}

/** Once the worker wrote its index (or found the stored one current): on the page's timeline, for benchmarks. */
export const searchIndexSavedMark = "tolvar:search-index-saved";

function markSaved(): void {
  try {
    performance.clearMarks(searchIndexSavedMark);
    performance.mark(searchIndexSavedMark);
  } catch {
    // a timeline without user timing: nothing to show
  }
}

let words: ReturnType<typeof startWordIndex> = null;
let index = new NoteSearchIndex<NoteRecord>();
/** The workspace indexed, once the search has started. */
let indexed: Workspace | null = null;

const sliceMs = 8;
/** Notes read in a slice before they are passed on to the worker. */
const outboxNotes = 100;
/** Records of notes the stored index holds as they are, passed on together (no text with them). */
const keptOutboxNotes = 1000;
/** What a view's question may cost on the spot: a frame, less the view's own work. */
const onTheSpotMs = 8;

function collectChanges(events: Array<YEvent<AbstractType<unknown>>>, map: unknown): void {
  for (const event of events) {
    if (event.target === map) for (const key of event.changes.keys.keys()) changed.add(key);
    else if (typeof event.path[0] === "string") changed.add(event.path[0]);
  }
}

/**
 * The search's start: the word index's worker, and the index following `workspace`'s notes and texts,
 * taking them in once the loaded notes are on screen. Once only.
 */
export function startWorkspaceSearch(workspace: Workspace): void {
  if (indexed) return;
  indexed = workspace;
  words = startWordIndex(
    notifyViews,
    () => {
      // No worker after all: the notes are taken in again, into an index that keeps their texts to index their words.
      words = null;
      stored = "none";
      index = new NoteSearchIndex<NoteRecord>();
      buildAgain();
    },
    buildAgain,
    {
      onStored: (notes) => {
        if (stored !== "awaited") return; // given up: the build that followed reset the worker's index
        stored = notes && notes.ids.length > 0 ? new StoredNoteTable(notes) : "none";
        pump();
      },
      onSaved: markSaved,
    },
  );
  if (words) {
    stored = "awaited";
    words.load();
  }
  // Beside a worker, which indexes the words (keeping a text only until they are in), this index keeps no
  // texts: it reads a text back from the document when a result shows an excerpt.
  index = words ? new NoteSearchIndex<NoteRecord>([], { textOf: getNoteContent }) : new NoteSearchIndex<NoteRecord>();
  workspace.notes.observeDeep((events) => {
    collectChanges(events, workspace.notes);
    pump();
  });
  workspace.contents.observeDeep((events) => {
    collectChanges(events, workspace.contents);
    pump();
  });
  void workspace.notesKnown.then(() => {
    notesKnown = true;
    pump();
    // A worker that does not say what it stored within the bound: the index is built without it.
    setTimeout(() => {
      if (stored !== "awaited") return;
      stored = "none";
      pump();
    }, storedIndexWaitMs);
  });
  void afterWorkspaceDrawn().then(() => {
    drawn = true;
    pump();
  });
}

/** Questions asked before the start (a test's, a view drawn alone) start it over the installed workspace. */
function started(): void {
  if (!indexed) startWorkspaceSearch(currentWorkspace());
}

const indexedNote = (note: NoteRecord, tags: string[]): IndexedNote => ({
  id: note.id,
  title: note.title,
  archived: Boolean(note.archived),
  updatedAt: note.updatedAt,
  tags,
});

function addNote(id: string, table: StoredNoteTable | null = null): void {
  const note = getNote(id);
  if (note) {
    const text = getNoteContent(id);
    // Held by the stored index as it is: its tags are those stored, and the worker needs only its record.
    const storedTags = table?.meet(id, note.title, text);
    index.upsert(note, text, storedTags ?? undefined);
    if (words) {
      outbox.removals.delete(id);
      const tags = index.tagsOf(id)!;
      if (storedTags) {
        outbox.upserts.delete(id);
        outbox.kept.set(id, indexedNote(note, tags));
      } else {
        outbox.kept.delete(id);
        outbox.upserts.set(id, [indexedNote(note, tags), text]);
      }
    }
  } else {
    index.remove(id);
    if (words) {
      outbox.upserts.delete(id);
      outbox.kept.delete(id);
      outbox.removals.add(id);
    }
  }
}

function flushOutbox(): void {
  if (!words) return;
  words.keep([...outbox.kept.values()]);
  words.send([...outbox.upserts.values()], [...outbox.removals]);
  outbox.kept.clear();
  outbox.upserts.clear();
  outbox.removals.clear();
}

/**
 * Each first build's reading of the notes shows on the page's performance timeline (the web inspector,
 * benchmarks); only the latest is kept. Its detail tells how many notes the stored index held as they are
 * (`kept`, their words not indexed again) and how many went to the worker with their texts (`sent`).
 */
export const searchBuildMeasure = "tolvar:search-notes-read";

function markBuild(job: NonNullable<typeof building>): void {
  try {
    performance.clearMeasures(searchBuildMeasure);
    performance.measure(searchBuildMeasure, { start: job.startedAt, end: performance.now(), detail: { kept: job.kept, sent: job.sent } });
  } catch {
    // a timeline without user timing: nothing to show
  }
}

/**
 * Starts a first build. From the worker's stored index when there is one and it holds at least half the notes
 * (else its catching up would send most texts to the main worker, see `buildAfresh`): the worker keeps it.
 */
function startBuild(): void {
  index.rebuild([]);
  outbox.upserts.clear();
  outbox.removals.clear();
  outbox.kept.clear();
  changed.clear();
  built = false;
  const ids = listNotes().map((note) => note.id);
  const table = stored instanceof StoredNoteTable && stored.size * 2 >= ids.length ? stored : null;
  stored = "none";
  building = { ids, next: 0, startedAt: performance.now(), stored: table, kept: 0, sent: 0 };
  if (table) return;
  words?.reset();
  words?.beginBuild(ids.length);
}

/**
 * Whether a first build waits for the worker's stored index: until it is in, and then until the workspace's
 * notes are (compared with fewer, it would drop the others). A caller that cannot wait gives it up.
 */
function waitsForStored(mayWait: boolean): boolean {
  const waits = stored === "awaited" || (stored instanceof StoredNoteTable && !notesKnown);
  if (waits && !mayWait) stored = "none";
  return waits && mayWait;
}

/**
 * Takes in notes (the first build, then changed notes) until done or `deadline`; answers whether done. Unless
 * `mayWait` is false, a first build may wait for the stored index (`waitsForStored`).
 */
function takeIn(deadline: number, mayWait = true): boolean {
  try {
    return takeInNotes(deadline, mayWait);
  } finally {
    flushOutbox();
  }
}

/**
 * Whether the waiting changes are taken in as a new first build: many notes came after the last one, as when a
 * view's early question built an index before the stored notes were loaded. A first build's texts go to a
 * helper worker whose memory goes when it stops; sent as changes, they would stay in the main worker's.
 */
function buildAfresh(): boolean {
  return built && words !== null && changed.size >= minNotesForHelper && changed.size > index.size;
}

function takeInNotes(deadline: number, mayWait: boolean): boolean {
  if (buildAfresh()) built = false;
  if (!built) {
    if (!building) {
      if (waitsForStored(mayWait)) return false;
      startBuild();
    }
    const job = building!;
    while (job.next < job.ids.length) {
      const id = job.ids[job.next++];
      addNote(id, job.stored);
      if (outbox.kept.has(id)) job.kept++;
      else if (outbox.upserts.has(id)) job.sent++;
      // Passing notes on to the workers costs about as much as reading them: done within the slice's time.
      if (outbox.upserts.size >= outboxNotes || outbox.kept.size >= keptOutboxNotes) flushOutbox();
      if (performance.now() >= deadline) break;
    }
    if (job.next < job.ids.length) return false;
    // The stored notes not in the workspace any more.
    for (const id of job.stored?.unmetIds() ?? []) if (!getNote(id)) addNote(id);
    markBuild(job);
    building = null;
    built = true;
    flushOutbox();
    words?.endBuild();
    builtBatches = words?.sentBatches ?? 0;
  }
  for (const id of changed) {
    changed.delete(id);
    addNote(id);
    if (performance.now() >= deadline) break;
  }
  return changed.size === 0;
}

/** Brings the index up to date within `budgetMs` (words too when asked); answers whether it did. */
function catchUp(budgetMs: number, withWords: boolean): boolean {
  const deadline = performance.now() + budgetMs;
  if (!takeIn(deadline)) return false;
  if (!withWords || words || !index.hasPendingWords) return true;
  if (performance.now() >= deadline) return false;
  return !index.indexPending(deadline - performance.now());
}

/** Runs the waiting work in slices, yielding to the page between them. */
function pump(): void {
  if (pumping || !drawn) return;
  pumping = true;
  setTimeout(function slice() {
    if (!catchUp(sliceMs, true)) {
      // Waiting for the stored index or the notes: pumped again when either comes.
      if (!built && !building) pumping = false;
      else setTimeout(slice, 0);
      return;
    }
    pumping = false;
    if (waiting) notifyViews();
  }, 0);
}

function notYet(): null {
  waiting = true;
  pump();
  return null;
}


/**
 * Calls `listener` each time the index has caught up after a view got no answer; answers the
 * function that unsubscribes.
 */
export function subscribeSearchIndex(listener: () => void): () => void {
  started();
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** A number that changes whenever `subscribeSearchIndex` listeners are called. */
export function searchIndexVersion(): number {
  started();
  return version;
}

/** Replaces the index by one built at once from every current note. */
export function rebuildSearchIndex(): void {
  started();
  stored = "none";
  startBuild();
  takeIn(Infinity, false);
  index.indexPending();
}

/**
 * At most 50 notes for a search box query ("#tag" filters and free words). Free words only where no worker
 * indexes them (the page's index then does): beside a worker they are answered by `searchNotesIfReady`.
 */
export function searchNotes(query: string, options: SearchOptions = {}): SearchResult<NoteRecord>[] {
  started();
  takeIn(Infinity, false);
  return index.search(query, options);
}

/**
 * `searchNotes`'s answer when the index can give it within a frame; null while it is still
 * being built (ask again when `subscribeSearchIndex` calls back).
 */
export function searchNotesIfReady(query: string, options: SearchOptions = {}): SearchResult<NoteRecord>[] | null {
  started();
  if (!notesKnown) return notYet();
  const freeWords = parseSearchQuery(query).text !== "";
  if (!catchUp(onTheSpotMs, freeWords)) return notYet();
  if (!freeWords || !words) return index.search(query, options);
  const hits = words.answer(query, options);
  if (!hits) {
    waiting = true;
    return null;
  }
  return index.rowsOf(hits);
}

/**
 * Whether the index is still being built after load (a view shows that it searches) rather than
 * answering a single question (a view keeps its last rows meanwhile).
 */
export function searchIndexBuilding(): boolean {
  started();
  if (!notesKnown || !built) return true;
  return words ? words.indexedBatches < builtBatches : index.hasPendingWords;
}

/** The tag tree of the notes that are not archived, with counts. */
export function buildTagTree(): TagTreeNode {
  started();
  takeIn(Infinity, false);
  return index.tagTree();
}

/** Every tag of the notes that are not archived, once each; kept between calls until a note changes. */
export function listLiveTags(): readonly string[] {
  started();
  takeIn(Infinity, false);
  return index.tagNames();
}

/**
 * `buildTagTree`'s answer when the waiting notes can be taken in within `budgetMs` (a frame unless told);
 * null while they are still being taken in.
 */
export function tagTreeIfReady(budgetMs = onTheSpotMs): TagTreeNode | null {
  started();
  return catchUp(budgetMs, false) ? index.tagTree() : notYet();
}
