import type { AbstractType, YEvent } from "yjs";
import { BackgroundCatchUp, currentWorkspace, getNote, getNoteContent, listNotes, type Workspace } from "../../store";
import { LinkIndex, type Backlink, type GraphData } from "./linkIndex";

export type { Backlink, GraphData, GraphNode } from "./linkIndex";

// A workspace's link index, built at the first question and then kept current from the document's own
// change events: a keystroke in a note marks that note, and the note's links alone are re-read, in the
// background or at the next question, instead of scanning every note's text.

class WorkspaceLinks {
  readonly index = new LinkIndex();
  private readonly changed = new Set<string>();
  private started = false;
  /** The first build's notes still to read. */
  private building: { ids: string[]; next: number } | null = null;
  version = 0;
  readonly catchUp = new BackgroundCatchUp((deadline) => this.takeIn(deadline));

  constructor(private readonly workspace: Workspace) {
    this.catchUp.subscribe(() => this.version++);
    workspace.notes.observeDeep((events) => this.collectChanges(events, workspace.notes));
    workspace.contents.observeDeep((events) => this.collectChanges(events, workspace.contents));
  }

  private readNote(id: string): void {
    const note = getNote(id);
    if (note) this.index.upsert(note, getNoteContent(id));
    else this.index.remove(id);
  }

  /** Reads waiting notes until done or `deadline`; answers whether the index is current. */
  private takeIn(deadline: number): boolean {
    if (!this.started) {
      this.started = true;
      this.building = { ids: listNotes().map((note) => note.id), next: 0 };
      this.changed.clear();
    }
    if (this.building) {
      const job = this.building;
      while (job.next < job.ids.length) {
        this.readNote(job.ids[job.next++]);
        if (performance.now() >= deadline) return false;
      }
      this.building = null;
    }
    for (const id of this.changed) {
      this.changed.delete(id);
      this.readNote(id);
      if (this.changed.size > 0 && performance.now() >= deadline) return false;
    }
    this.index.reorder([...this.workspace.notes.keys()]);
    return true;
  }

  private collectChanges(events: Array<YEvent<AbstractType<unknown>>>, map: unknown): void {
    if (!this.started) return;
    for (const event of events) {
      if (event.target === map) for (const key of event.changes.keys.keys()) this.changed.add(key);
      else if (typeof event.path[0] === "string") this.changed.add(event.path[0]);
    }
    if (this.changed.size > 0) this.catchUp.request();
  }

  ensureCurrent(): LinkIndex {
    this.catchUp.tryNow(Infinity);
    return this.index;
  }
}

const followed = new WeakMap<Workspace, WorkspaceLinks>();

/** The link index's start: it follows `workspace`'s notes and texts from now on (built at the first question). */
export function startWorkspaceLinks(workspace: Workspace): void {
  if (!followed.has(workspace)) followed.set(workspace, new WorkspaceLinks(workspace));
}

/** The installed workspace's links; following it from the first question when its start did not come first. */
function links(): WorkspaceLinks {
  const workspace = currentWorkspace();
  startWorkspaceLinks(workspace);
  return followed.get(workspace)!;
}

/** Every note's id → the ids of the notes its wiki links resolve to. */
export function outgoingLinks(): Map<string, Set<string>> {
  return links().ensureCurrent().outgoingLinks();
}

/** The notes linking to this note's title (archived ones and the note itself left out), newest first. */
export function findBacklinks(noteId: string, title: string): Backlink[] {
  return links().ensureCurrent().findBacklinks(noteId, title);
}

/**
 * `findBacklinks`'s answer when the notes changed since the last question can be read within `budgetMs`;
 * null otherwise (the rest is read in the background; `subscribeLinkIndex` tells when to ask again).
 */
export function findBacklinksIfReady(noteId: string, title: string, budgetMs: number): Backlink[] | null {
  const l = links();
  return l.catchUp.tryNow(budgetMs) ? l.index.findBacklinks(noteId, title) : null;
}

/** Calls `listener` when the index caught up after a question got no answer; answers the unsubscribe. */
export function subscribeLinkIndex(listener: () => void): () => void {
  return links().catchUp.subscribe(listener);
}

/** A number that changes whenever `subscribeLinkIndex` listeners are called. */
export function linkIndexVersion(): number {
  return links().version;
}

/** The graph over the notes that are not archived. */
export function buildGraphData(): GraphData {
  return links().ensureCurrent().buildGraphData();
}

/**
 * `buildGraphData`'s answer when the notes still to read fit within `budgetMs`; null otherwise (the rest is
 * read in the background; `subscribeLinkIndex` tells when to ask again). The first question reads every
 * note's text: tens of thousands of notes would hold the page for seconds.
 */
export function graphDataIfReady(budgetMs: number): GraphData | null {
  const l = links();
  return l.catchUp.tryNow(budgetMs) ? l.index.buildGraphData() : null;
}
