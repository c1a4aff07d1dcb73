import { extractWikiLinks, matchSnippet } from "../../markdown";
import { noteTitleKey, type NoteRecord } from "../../store";

/**
 * Wiki links between notes, kept note by note: an edit re-reads the links of the edited note only,
 * and every answer is the one a fresh build over the same notes (in the same order) would give.
 *
 * A link resolves by title key (`noteTitleKey`); among notes sharing a key, the first one in the
 * store's order takes the links, as a click on the link opens it. Its backlinks are listed under that
 * note alone.
 */

export interface Backlink {
  note: NoteRecord;
  /** A line of text around the link. */
  snippet: string;
}

export interface GraphNode {
  id: string;
  title: string;
  /** Incoming edges plus the note's own resolved targets (archived ones included). */
  links: number;
}

export interface GraphData {
  nodes: GraphNode[];
  edges: Array<{ source: string; target: string }>;
}

interface Entry {
  note: NoteRecord;
  text: string;
  /** The title keys the note's text links to. */
  targets: Set<string>;
}

export const titleKey = noteTitleKey;

function sameKeys(a: Set<string>, b: Set<string>): boolean {
  if (a.size !== b.size) return false;
  for (const key of a) if (!b.has(key)) return false;
  return true;
}

export class LinkIndex {
  /** In the store's order (see `reorder`). */
  private entries = new Map<string, Entry>();
  /** Title key → ids of the notes whose text links to it. */
  private incoming = new Map<string, Set<string>>();
  private outgoing: Map<string, Set<string>> | null = null;
  /** Title key → the note a link to it resolves to. */
  private owners: Map<string, string> | null = null;
  private graph: GraphData | null = null;

  /** `keyOf` gives a title's key (a seam for tests counting how much a change costs). */
  constructor(notes: Iterable<readonly [NoteRecord, string]> = [], private readonly keyOf: (title: string) => string = titleKey) {
    for (const [note, text] of notes) this.upsert(note, text);
  }

  get size(): number {
    return this.entries.size;
  }

  /**
   * Adds a note or brings it up to date. Its links are re-read only when its text changed, and the
   * derived answers are dropped only when its links, title key or archived flag did: typing that
   * leaves the links alone costs one extraction, nothing more.
   */
  upsert(note: NoteRecord, text: string): void {
    const old = this.entries.get(note.id);
    const targets = old && old.text === text ? old.targets : new Set(extractWikiLinks(text).map(this.keyOf));
    const sameKey = old !== undefined && (old.note.title === note.title || this.keyOf(old.note.title) === this.keyOf(note.title));
    if (old && sameKeys(old.targets, targets)) {
      if (!sameKey || Boolean(old.note.archived) !== Boolean(note.archived)) {
        this.invalidate();
      } else if (old.note.title !== note.title) {
        this.graph = null; // only a label changes
      }
      old.note = note;
      old.text = text;
      return;
    }
    if (old) this.unlink(note.id, old.targets);
    for (const key of targets) {
      let ids = this.incoming.get(key);
      if (!ids) this.incoming.set(key, (ids = new Set()));
      ids.add(note.id);
    }
    this.entries.set(note.id, { note, text, targets });
    // Who owns each title depends on the titles and their order alone. A note new to the index comes last, so
    // it takes only a title nobody holds: a thousand notes arriving cost their own keys, not the workspace's.
    const owners = this.owners;
    this.invalidate();
    if (old ? sameKey : owners !== null) this.owners = owners;
    if (!old && owners) {
      const key = this.keyOf(note.title);
      if (!owners.has(key)) owners.set(key, note.id);
    }
  }

  remove(id: string): void {
    const old = this.entries.get(id);
    if (!old) return;
    this.unlink(id, old.targets);
    this.entries.delete(id);
    this.invalidate();
  }

  /** Puts the notes in the store's order (which decides who takes a shared title's links). */
  reorder(ids: readonly string[]): void {
    let i = 0;
    let same = ids.length === this.entries.size;
    if (same) {
      for (const id of this.entries.keys()) {
        if (ids[i++] !== id) {
          same = false;
          break;
        }
      }
    }
    if (same) return;
    const next = new Map<string, Entry>();
    for (const id of ids) {
      const entry = this.entries.get(id);
      if (entry) next.set(id, entry);
    }
    for (const [id, entry] of this.entries) if (!next.has(id)) next.set(id, entry);
    this.entries = next;
    this.invalidate();
  }

  /** Every note's id → the ids its text links to (never itself). */
  outgoingLinks(): Map<string, Set<string>> {
    if (this.outgoing) return this.outgoing;
    const byTitle = this.titleOwners();
    const out = new Map<string, Set<string>>();
    for (const [id, entry] of this.entries) {
      const ids = new Set<string>();
      for (const key of entry.targets) {
        const target = byTitle.get(key);
        if (target !== undefined && target !== id) ids.add(target);
      }
      out.set(id, ids);
    }
    this.outgoing = out;
    return out;
  }

  /** The notes (not archived, not the note itself) linking to this title, most recently changed first. */
  findBacklinks(noteId: string, title: string): Backlink[] {
    const key = this.keyOf(title);
    const sources = this.incoming.get(key);
    if (!sources) return [];
    const owner = this.titleOwners().get(key);
    if (owner !== undefined && owner !== noteId && this.entries.has(noteId)) return [];
    const rows: Backlink[] = [];
    for (const id of sources) {
      const entry = this.entries.get(id);
      if (!entry || id === noteId || entry.note.archived) continue;
      rows.push({ note: entry.note, snippet: matchSnippet(entry.text, `[[${title}`) });
    }
    return rows.sort((a, b) => b.note.updatedAt - a.note.updatedAt);
  }

  /** Nodes for the notes that are not archived, edges between them. */
  buildGraphData(): GraphData {
    if (this.graph) return this.graph;
    const outgoing = this.outgoingLinks();
    const incomingCount = new Map<string, number>();
    const edges: GraphData["edges"] = [];
    for (const [source, entry] of this.entries) {
      if (entry.note.archived) continue;
      for (const target of outgoing.get(source) ?? []) {
        if (this.entries.get(target)?.note.archived) continue;
        edges.push({ source, target });
        incomingCount.set(target, (incomingCount.get(target) ?? 0) + 1);
      }
    }
    const nodes: GraphNode[] = [];
    for (const [id, entry] of this.entries) {
      if (entry.note.archived) continue;
      nodes.push({ id, title: entry.note.title, links: (incomingCount.get(id) ?? 0) + (outgoing.get(id)?.size ?? 0) });
    }
    this.graph = { nodes, edges };
    return this.graph;
  }

  /** The first note in the store's order for each title key. */
  private titleOwners(): Map<string, string> {
    if (this.owners) return this.owners;
    const owners = new Map<string, string>();
    for (const [id, entry] of this.entries) {
      const key = this.keyOf(entry.note.title);
      if (!owners.has(key)) owners.set(key, id);
    }
    this.owners = owners;
    return owners;
  }

  private unlink(id: string, targets: Set<string>): void {
    for (const key of targets) {
      const ids = this.incoming.get(key);
      if (!ids) continue;
      ids.delete(id);
      if (ids.size === 0) this.incoming.delete(key);
    }
  }

  private invalidate(): void {
    this.outgoing = null;
    this.owners = null;
    this.graph = null;
  }
}
