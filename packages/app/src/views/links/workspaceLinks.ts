import type { AbstractType, YEvent } from "yjs";
import { BackgroundCatchUp, contentsMap, getNote, getNoteContent, listNotes, notesMap } from "../../store";
import { LinkIndex, type Backlink, type GraphData } from "./linkIndex";

export type { Backlink, GraphData, GraphNode } from "./linkIndex";

// The workspace's link index, built at the first question and then kept current from the
// document's own change events: a keystroke in a note marks that note, and the note's links alone are
// re-read, in the background or at the next question, instead of scanning every note's text.

const index = new LinkIndex();
const changed = new Set<string>();
let started = false;
/** The first build's notes still to read. */
let building: { ids: string[]; next: number } | null = null;
let version = 0;

function readNote(id: string): void {
  const note = getNote(id);
  if (note) index.upsert(note, getNoteContent(id));
  else index.remove(id);
}

/** Reads waiting notes until done or `deadline`; answers whether the index is current. */
function takeIn(deadline: number): boolean {
  if (!started) {
    started = true;
    building = { ids: listNotes().map((note) => note.id), next: 0 };
    changed.clear();
  }
  if (building) {
    const job = building;
    while (job.next < job.ids.length) {
      readNote(job.ids[job.next++]);
      if (performance.now() >= deadline) return false;
    }
    building = null;
  }
  for (const id of changed) {
    changed.delete(id);
    readNote(id);
    if (changed.size > 0 && performance.now() >= deadline) return false;
  }
  index.reorder([...notesMap.keys()]);
  return true;
}

const catchUp = new BackgroundCatchUp(takeIn);
catchUp.subscribe(() => version++);

function collectChanges(events: Array<YEvent<AbstractType<unknown>>>, map: typeof notesMap | typeof contentsMap): void {
  if (!started) return;
  for (const event of events) {
    if (event.target === map) for (const key of event.changes.keys.keys()) changed.add(key);
    else if (typeof event.path[0] === "string") changed.add(event.path[0]);
  }
  if (changed.size > 0) catchUp.request();
}
notesMap.observeDeep((events) => collectChanges(events, notesMap));
contentsMap.observeDeep((events) => collectChanges(events, contentsMap));

function ensureCurrent(): LinkIndex {
  catchUp.tryNow(Infinity);
  return index;
}

/** Every note's id → the ids of the notes its wiki links resolve to. */
export function outgoingLinks(): Map<string, Set<string>> {
  return ensureCurrent().outgoingLinks();
}

/** The notes linking to this note's title (archived ones and the note itself left out), newest first. */
export function findBacklinks(noteId: string, title: string): Backlink[] {
  return ensureCurrent().findBacklinks(noteId, title);
}

/**
 * `findBacklinks`'s answer when the notes changed since the last question can be read within `budgetMs`;
 * null otherwise (the rest is read in the background; `subscribeLinkIndex` tells when to ask again).
 */
export function findBacklinksIfReady(noteId: string, title: string, budgetMs: number): Backlink[] | null {
  return catchUp.tryNow(budgetMs) ? index.findBacklinks(noteId, title) : null;
}

/** Calls `listener` when the index caught up after a question got no answer; answers the unsubscribe. */
export function subscribeLinkIndex(listener: () => void): () => void {
  return catchUp.subscribe(listener);
}

/** A number that changes whenever `subscribeLinkIndex` listeners are called. */
export function linkIndexVersion(): number {
  return version;
}

/** The graph over the notes that are not archived. */
export function buildGraphData(): GraphData {
  return ensureCurrent().buildGraphData();
}

/**
 * `buildGraphData`'s answer when the notes still to read fit within `budgetMs`; null otherwise (the rest is
 * read in the background; `subscribeLinkIndex` tells when to ask again). The first question reads every
 * note's text: tens of thousands of notes would hold the page for seconds.
 */
export function graphDataIfReady(budgetMs: number): GraphData | null {
  return catchUp.tryNow(budgetMs) ? index.buildGraphData() : null;
}
