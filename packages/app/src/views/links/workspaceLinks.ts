import type { AbstractType, YEvent } from "yjs";
import { contentsMap, getNote, getNoteContent, listNotes, notesMap } from "../../store";
import { LinkIndex, type Backlink, type GraphData } from "./linkIndex";

export type { Backlink, GraphData, GraphNode } from "./linkIndex";

// The workspace's link index, built at the first question and then kept current from the
// document's own change events: a keystroke in a note marks that note, and the next question
// re-reads its links alone instead of scanning every note's text.

const index = new LinkIndex();
const changed = new Set<string>();
let built = false;

function collectChanges(events: Array<YEvent<AbstractType<unknown>>>, map: typeof notesMap | typeof contentsMap): void {
  if (!built) return;
  for (const event of events) {
    if (event.target === map) for (const key of event.changes.keys.keys()) changed.add(key);
    else if (typeof event.path[0] === "string") changed.add(event.path[0]);
  }
}
notesMap.observeDeep((events) => collectChanges(events, notesMap));
contentsMap.observeDeep((events) => collectChanges(events, contentsMap));

function ensureCurrent(): LinkIndex {
  if (!built) {
    for (const note of listNotes()) index.upsert(note, getNoteContent(note.id));
    built = true;
    changed.clear();
  } else if (changed.size > 0) {
    for (const id of changed) {
      const note = getNote(id);
      if (note) index.upsert(note, getNoteContent(id));
      else index.remove(id);
    }
    changed.clear();
  }
  index.reorder([...notesMap.keys()]);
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

/** The graph over the notes that are not archived. */
export function buildGraphData(): GraphData {
  return ensureCurrent().buildGraphData();
}
