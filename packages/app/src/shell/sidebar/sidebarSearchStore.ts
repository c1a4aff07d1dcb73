import {
  contentChangeCount, recordChangeCount, subscribeContentChanges, subscribeRecordChanges, type NoteRecord,
} from "../../store";
import {
  searchIndexBuilding, searchIndexVersion, searchNotesIfReady, subscribeSearchIndex, tagTreeIfReady, type SearchResult,
  type TagTreeNode,
} from "../../search";

const emptyTagTree: TagTreeNode = { name: "", full: "", count: 0, children: new Map() };
/** What taking in changed notes may cost a redraw on the spot once a tag tree is shown (ms). */
const treeOnTheSpotMs = 2;
/** A text edit is searched again once the typing pauses this long (ms). */
export const textChangeDelayMs = 300;

/** What the sidebar shows of the search: the rows for the query (null with none), the wait, the tag tree. */
export interface SidebarSearchSnapshot {
  results: SearchResult<NoteRecord>[] | null;
  searching: boolean;
  tagTree: TagTreeNode;
}

/** Where the answers come from (a seam for tests). */
export interface SearchSources {
  /** Changes whenever an answer may have changed: the records, the texts, the index. */
  version(): string;
  subscribe(listener: () => void): () => void;
  searchNotesIfReady(query: string): SearchResult<NoteRecord>[] | null;
  tagTreeIfReady(budgetMs?: number): TagTreeNode | null;
  searchIndexBuilding(): boolean;
}

const workspaceSources: SearchSources = {
  version: () => `${recordChangeCount()}:${contentChangeCount()}:${searchIndexVersion()}`,
  subscribe(listener) {
    const stops = [
      subscribeRecordChanges(listener),
      subscribeContentChanges(listener, textChangeDelayMs),
      subscribeSearchIndex(listener),
    ];
    return () => stops.forEach((stop) => stop());
  },
  searchNotesIfReady: (query) => searchNotesIfReady(query),
  tagTreeIfReady,
  searchIndexBuilding,
};

/**
 * The sidebar's search rows and tag tree as an outside store for `useSyncExternalStore`. The index follows
 * every record and text change itself; asking again after any change keeps the rows current (an edited,
 * renamed or deleted note never lingers in the results). A snapshot is asked for afresh only when the query
 * or the version of what answers it changed; otherwise the same one is answered, however often React asks.
 * While a large workspace is still being indexed the index has no answer yet: the last rows and tree stay
 * up until it has caught up and calls back.
 */
export class SidebarSearchStore {
  /** The last answer, with its query: it stays up while the index works on a change of the notes. */
  private answered: { query: string; rows: SearchResult<NoteRecord>[] } | null = null;
  private tree: { version: string; tree: TagTreeNode } | null = null;
  private lastTree: TagTreeNode | null = null;
  private last: { query: string; version: string; snapshot: SidebarSearchSnapshot } | null = null;

  constructor(private readonly sources: SearchSources = workspaceSources) {}

  readonly subscribe = (listener: () => void): (() => void) => this.sources.subscribe(listener);

  snapshot(query: string): SidebarSearchSnapshot {
    const version = this.sources.version();
    const last = this.last;
    if (last && last.query === query && last.version === version) return last.snapshot;
    const snapshot = { ...this.rows(query), tagTree: this.tagTree(version) };
    this.last = { query, version, snapshot };
    return snapshot;
  }

  private rows(query: string): Pick<SidebarSearchSnapshot, "results" | "searching"> {
    const trimmed = query.trim();
    if (!trimmed) return { results: null, searching: false };
    const answer = this.sources.searchNotesIfReady(query);
    if (answer) this.answered = { query, rows: answer };
    // The rows of an earlier query never show under a new one, which waits for its own.
    const kept = this.answered?.query === query ? this.answered.rows : null;
    // A question in flight over a changed workspace keeps its rows; a new query, or the first build, shows the wait.
    const searching = answer === null && (kept === null || this.sources.searchIndexBuilding());
    return { results: answer ?? kept ?? [], searching };
  }

  /**
   * With a tree on screen, many notes changed at once (an import's slice) are taken in after the redraw, in
   * the index's own turns: the tree shown stays up until it calls back. A new query alone asks nothing.
   */
  private tagTree(version: string): TagTreeNode {
    if (this.tree?.version === version) return this.tree.tree;
    const fresh = this.sources.tagTreeIfReady(this.lastTree ? treeOnTheSpotMs : undefined);
    if (fresh) this.lastTree = fresh;
    const tree = fresh ?? this.lastTree ?? emptyTagTree;
    this.tree = { version, tree };
    return tree;
  }
}
