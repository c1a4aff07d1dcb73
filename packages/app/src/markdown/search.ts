import type { YEvent } from "yjs";
import {
  contentsMap,
  getNote,
  getNoteContent,
  listNotes,
  notesMap,
  workspacePersistence,
  type NoteRecord,
} from "../store";
import { NoteSearchIndex, type SearchOptions, type SearchResult } from "./noteIndex";
import type { TagTreeNode } from "./tagTree";

export { parseSearchQuery } from "./searchQuery";
export type { SearchOptions, SearchResult, TagTreeNode };

// The workspace's search index. Notes are taken in once, in slices between other work, after
// the stored notes have loaded; their words are indexed in further slices. From then on the
// document's own change events keep it current: a keystroke in the search box costs one
// query, never a rebuild, and an edit in a note costs that note's re-indexing, in the
// background or at the next search.

const index = new NoteSearchIndex<NoteRecord>();
const changed = new Set<string>();
let built = false;
let building: { ids: string[]; next: number } | null = null;
let wordsScheduled = false;

const sliceMs = 8;

function collectChanges(events: Array<YEvent<any>>, map: typeof notesMap | typeof contentsMap): void {
  for (const event of events) {
    if (event.target === map) for (const key of event.changes.keys.keys()) changed.add(key);
    else if (typeof event.path[0] === "string") changed.add(event.path[0]);
  }
}
notesMap.observeDeep((events) => collectChanges(events, notesMap));
contentsMap.observeDeep((events) => collectChanges(events, contentsMap));

function addNote(id: string): void {
  const note = getNote(id);
  if (note) index.upsert(note, getNoteContent(id));
  else index.remove(id);
}

function startBuild(): void {
  index.rebuild([]);
  changed.clear();
  built = false;
  building = { ids: listNotes().map((note) => note.id), next: 0 };
}

function buildSlice(): void {
  if (!building) return;
  const deadline = performance.now() + sliceMs;
  while (building.next < building.ids.length && performance.now() < deadline) addNote(building.ids[building.next++]);
  if (building.next < building.ids.length) setTimeout(buildSlice, 0);
  else {
    finishBuild();
    scheduleWords();
  }
}

function finishBuild(): void {
  if (!building) return;
  while (building.next < building.ids.length) addNote(building.ids[building.next++]);
  building = null;
  built = true;
}

function scheduleWords(): void {
  if (wordsScheduled || !index.hasPendingWords) return;
  wordsScheduled = true;
  setTimeout(function wordSlice() {
    if (index.indexPending(sliceMs)) setTimeout(wordSlice, 0);
    else wordsScheduled = false;
  }, 0);
}

function ensureCurrent(): void {
  if (!built) {
    if (!building) startBuild();
    finishBuild();
  }
  for (const id of changed) addNote(id);
  changed.clear();
  scheduleWords();
}

void workspacePersistence.whenSynced.then(() => {
  if (built || building) return;
  startBuild();
  setTimeout(buildSlice, 0);
});

/** Replaces the index by one built at once from every current note. */
export function rebuildSearchIndex(): void {
  startBuild();
  finishBuild();
  index.indexPending();
}

/** At most 50 notes for a search box query ("#tag" filters and free words). */
export function searchNotes(query: string, options: SearchOptions = {}): SearchResult<NoteRecord>[] {
  ensureCurrent();
  return index.search(query, options);
}

/** The tag tree of the notes that are not archived, with counts. */
export function buildTagTree(): TagTreeNode {
  ensureCurrent();
  return index.tagTree();
}
