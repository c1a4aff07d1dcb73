import { extractTags, noteExcerpt } from "../markdown/analysis";
import { OrderedHits } from "./orderedHits";
import { QueryCache, rankedScores } from "./rankedQuery";
import { parseSearchQuery, tagMatchesFilter } from "./searchQuery";
import { buildTagTreeFrom, type TagTreeNode } from "./tagTree";
import { textFingerprint } from "./textFingerprint";
import { WordPostings, wordIndexClasses, type ExportedWords } from "./wordPostings";
import { classPaths, reviveClasses, type ClassPaths } from "./movedClasses";

/** What the index needs of a note record; rows hand back the full record they were given. */
export interface SearchableNote {
  id: string;
  title: string;
  archived?: boolean;
  updatedAt: number;
}

export interface SearchResult<N extends SearchableNote = SearchableNote> {
  note: N;
  /** Plain-text excerpt of the note (160 characters), computed when first read. */
  readonly snippet: string;
  score: number;
}

export interface SearchOptions {
  includeArchived?: boolean;
}

/**
 * What the index of one part of a first build hands over to the index the part is merged into: its words, and
 * by note (in the order of `words.ids`) what tells its text unchanged later, so that the texts themselves never
 * have to reach that index.
 */
export interface ExportedPart {
  words: ExportedWords;
  fingerprints: Float64Array;
  lengths: Float64Array;
}

/** A `NoteSearchIndex` as `sendMoved` gives it, to be posted to another thread. */
export interface MovedIndex {
  index: object;
  classes: ClassPaths;
}

/**
 * What an index read back from storage holds of each note, to tell which notes it holds as they are now: by
 * note, its title, its text's fingerprint and length, and its tags (`tagCounts` of them for each note, in order).
 */
export interface StoredNotes {
  ids: string[];
  titles: string[];
  fingerprints: Float64Array;
  lengths: Float64Array;
  tagCounts: Int32Array;
  tags: string[];
}

export const searchResultLimit = 50;
const answerCacheSize = 32;

interface IndexedDocument {
  id: string;
  title: string;
  /** The text; none where the index keeps texts only until indexed (`dropTexts`) or reads them back (`textOf`). */
  content: string | null;
  /** Where the index keeps no texts, what tells an unchanged one (`textFingerprint`) and its length. */
  fingerprint: number;
  length: number;
  tags: string[];
}

export interface NoteIndexOptions {
  /**
   * Keep a text only until its words are in, and tell an unchanged text by its fingerprint: for an index whose
   * answers show no excerpts (the search worker's, whose rows the page fills in). Its rows' excerpts are empty.
   */
  dropTexts?: boolean;
  /**
   * Keep no texts at all, and read a note's text through this when an excerpt is shown: for an index whose
   * words are indexed elsewhere (the page's, beside the search worker's), where every text would otherwise be
   * held twice on the page. Such an index answers only queries without free words.
   */
  textOf?: (id: string) => string;
}

interface Entry<N> {
  note: N;
  doc: IndexedDocument;
  tagsLower: string[];
  /** Position in the note list (the map keeps this order too), so equal scores always come
   * out in the same order, however the index was built. */
  seq: number;
}

const fields = ["title", "content", "tags"];
const boost = { title: 3, tags: 2 };
const fuzzy = 0.2;

/** A document's field values, by field id. */
const valuesOf = (doc: IndexedDocument, text: string): string[] => [doc.title, text, doc.tags.join(" ")];

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

function resultRow<N extends SearchableNote>(note: N, text: () => string, score: number): SearchResult<N> {
  let snippet: string | undefined;
  const row = { note, score } as SearchResult<N>;
  // Most callers show only some rows (and a virtual list fewer still): pay for excerpts lazily.
  Object.defineProperty(row, "snippet", {
    enumerable: true,
    get: () => (snippet ??= noteExcerpt(text(), 160)),
  });
  return row;
}

/**
 * The full-text index over every note (archived ones included), kept current note by note
 * through `upsert` and `remove`; after any sequence of changes it answers exactly as an index
 * freshly built from the same notes.
 *
 * Notes (with their tags) are taken in at once, which is cheap; their words are indexed
 * later, in `indexPending` slices or at the latest by the first query with free words, so the
 * tag tree and tag-only queries never wait for the word index.
 */
export class NoteSearchIndex<N extends SearchableNote = SearchableNote> {
  private words = new WordPostings(fields.length);
  private queryCache = new QueryCache(this.words);
  private entries = new Map<string, Entry<N>>();
  /** The notes `words` holds a document of. */
  private indexed = new Set<string>();
  /** Notes whose words `words` does not hold as they are now. */
  private stale = new Set<string>();
  /** Where the index drops texts, those of notes whose words wait. */
  private given = new Map<string, string>();
  private nextSeq = 0;
  private tree: TagTreeNode | null = null;
  private liveTags: readonly string[] | null = null;
  private answers = new Map<string, OrderedHits>();
  /** Changes to what the index holds so far: a copy of it made at one count is current while it stays. */
  private changeCount = 0;

  private readonly dropTexts: boolean;
  private readonly textOf: ((id: string) => string) | null;

  constructor(notes: Iterable<readonly [N, string]> = [], options: NoteIndexOptions = {}) {
    this.dropTexts = Boolean(options.dropTexts);
    this.textOf = options.textOf ?? null;
    this.rebuild(notes);
  }

  get size(): number {
    return this.entries.size;
  }

  /** A number that grows with every change to the notes the index holds (not with questions). */
  get changes(): number {
    return this.changeCount;
  }

  has(id: string): boolean {
    return this.entries.has(id);
  }

  /** Whether some notes' words still wait to be indexed. */
  get hasPendingWords(): boolean {
    return this.stale.size > 0;
  }

  /** Replaces the whole index by one built from these notes, in this order. */
  rebuild(notes: Iterable<readonly [N, string]>): void {
    this.words = new WordPostings(fields.length);
    this.queryCache = new QueryCache(this.words);
    this.answers.clear();
    this.entries = new Map();
    this.indexed = new Set();
    this.stale = new Set();
    this.given = new Map();
    this.nextSeq = 0;
    this.changeCount++;
    this.dropTagViews();
    for (const [note, text] of notes) {
      if (this.entries.has(note.id)) continue;
      this.entries.set(note.id, this.makeEntry(note, text, this.nextSeq++));
      if (!this.textOf) this.stale.add(note.id);
      if (this.dropTexts) this.given.set(note.id, text);
    }
  }

  /**
   * Adds a note or brings it up to date; only a changed title or text is re-indexed. `tags` are the text's
   * tags when the caller already has them (`tagsOf` of an index holding the same text).
   */
  upsert(note: N, text: string, tags?: string[]): void {
    const old = this.entries.get(note.id);
    if (old && old.doc.title === note.title && this.sameText(old.doc, text)) {
      this.refresh(note);
      return;
    }
    this.changeCount++;
    const entry = this.makeEntry(note, text, old ? old.seq : this.nextSeq++, tags);
    this.entries.set(note.id, entry);
    if (!this.textOf) this.stale.add(note.id);
    if (this.dropTexts) this.given.set(note.id, text);
    // A retitled note, or an edit that leaves its tags alone, keeps the tag tree: at a keystroke in a title of
    // a large workspace, rebuilding it would go through every note.
    const sameTags = old && Boolean(old.note.archived) === Boolean(note.archived) && sameList(old.doc.tags, entry.doc.tags);
    if (!sameTags) this.dropTagViews();
  }

  /**
   * Takes in a new note of a first build whose words another index is indexing, without its text: until that
   * index's part is merged (`mergeWords`) it is missing from answers with free words, and it must not change.
   */
  addIndexedElsewhere(note: N, tags: string[]): void {
    if (this.entries.has(note.id)) throw new Error(`note ${note.id} is already in the index`);
    // Told unchanged by nothing until the merge brings its fingerprint.
    this.entries.set(note.id, this.makeEntry(note, "", this.nextSeq++, tags, -1));
    this.changeCount++;
    this.dropTagViews();
  }

  /**
   * Merges the words of one part of a first build, exported by the index that indexed them, after this index's
   * own waiting words. The parts must come in note-list order, their notes unchanged since they were taken in:
   * the index then holds what one built in one go holds.
   */
  mergeWords(part: ExportedPart): void {
    this.indexPending();
    this.words.merge(part.words);
    part.words.ids.forEach((id, i) => {
      this.indexed.add(id);
      const doc = this.entries.get(id)?.doc;
      if (doc) {
        doc.fingerprint = part.fingerprints[i];
        doc.length = part.lengths[i];
      }
    });
    this.words.settle();
    this.answers.clear();
    this.changeCount++;
  }

  /** Every note's words and fingerprints, for another index's `mergeWords`; only for an index of additions alone. */
  exportWords(): ExportedPart {
    this.indexPending();
    const words = this.words.exportWords();
    const fingerprints = new Float64Array(words.ids.length);
    const lengths = new Float64Array(words.ids.length);
    words.ids.forEach((id, i) => {
      const doc = this.entries.get(id)!.doc;
      fingerprints[i] = doc.fingerprint;
      lengths[i] = doc.length;
    });
    return { words, fingerprints, lengths };
  }

  /**
   * Hands `send` the index as a structured clone copies it whole, to move it to another thread, with where its
   * parts' classes are (see movedClasses.ts); `NoteSearchIndex.moved` makes it an index again there. The caches,
   * which hold functions, are left out while `send` runs. This index keeps working.
   */
  sendMoved(send: (moved: MovedIndex) => void): void {
    if (this.textOf) throw new Error("an index reading texts through a function cannot be moved");
    this.answers.clear();
    this.words.onTermChange = null;
    try {
      const index = { ...this, queryCache: null };
      send({ index, classes: classPaths(index, wordIndexClasses()) });
    } finally {
      this.queryCache = new QueryCache(this.words);
    }
  }

  /** The index `sendMoved` sent, once cloned: every field as it was, the caches empty. */
  static moved<N extends SearchableNote>({ index, classes }: MovedIndex): NoteSearchIndex<N> {
    reviveClasses(index, classes, wordIndexClasses());
    Object.setPrototypeOf(index, NoteSearchIndex.prototype);
    const revived = index as unknown as NoteSearchIndex<N>;
    revived.queryCache = new QueryCache(revived.words);
    return revived;
  }

  /**
   * The index `sendMoved` gave, read back from storage: an index again when it is whole and of this version's
   * form, null otherwise (it is then rebuilt, never trusted in part).
   */
  static stored<N extends SearchableNote>(moved: unknown): NoteSearchIndex<N> | null {
    if (!moved || typeof moved !== "object") return null;
    const { index, classes } = moved as Partial<MovedIndex>;
    if (!index || typeof index !== "object" || !Array.isArray(classes)) return null;
    try {
      const revived = NoteSearchIndex.moved<N>({ index, classes });
      return revived.whole() ? revived : null;
    } catch {
      return null;
    }
  }

  /** Whether every part of this index is in its place and agrees with the others (see `stored`). */
  private whole(): boolean {
    const { entries, indexed, stale, given, answers } = this;
    if (!this.dropTexts || this.textOf !== null) return false;
    if (!(entries instanceof Map && indexed instanceof Set && stale instanceof Set && given instanceof Map && answers instanceof Map)) return false;
    if (stale.size > 0 || given.size > 0 || entries.size !== indexed.size) return false;
    if (Object.getPrototypeOf(this.words) !== WordPostings.prototype || !this.words.holdsExactly(indexed)) return false;
    for (const [id, entry] of entries) {
      const doc = entry?.doc;
      if (!doc || doc.id !== id || entry.note?.id !== id || typeof doc.title !== "string" || !indexed.has(id)) return false;
      if (!Number.isInteger(doc.fingerprint) || doc.fingerprint < 0 || !Number.isInteger(doc.length) || doc.length < 0) return false;
      if (!Array.isArray(doc.tags) || !Array.isArray(entry.tagsLower) || !(entry.seq >= 0 && entry.seq < this.nextSeq)) return false;
    }
    this.dropTagViews();
    return true;
  }

  /** What this index holds of each note (`StoredNotes`), for an index that keeps no texts. */
  storedNotes(): StoredNotes {
    const count = this.entries.size;
    const table: StoredNotes = {
      ids: [],
      titles: [],
      fingerprints: new Float64Array(count),
      lengths: new Float64Array(count),
      tagCounts: new Int32Array(count),
      tags: [],
    };
    let i = 0;
    for (const [id, { doc }] of this.entries) {
      table.ids.push(id);
      table.titles.push(doc.title);
      table.fingerprints[i] = doc.fingerprint;
      table.lengths[i] = doc.length;
      table.tagCounts[i++] = doc.tags.length;
      table.tags.push(...doc.tags);
    }
    return table;
  }

  /** Takes in a note's record whose title and text the index holds as they are (its archiving, its date). */
  refresh(note: N): void {
    const old = this.entries.get(note.id);
    if (!old) return;
    const archivingChanged = Boolean(old.note.archived) !== Boolean(note.archived);
    if (archivingChanged) this.dropTagViews();
    if (archivingChanged || old.note.updatedAt !== note.updatedAt) this.changeCount++;
    old.note = note;
  }

  remove(id: string): void {
    if (!this.entries.delete(id)) return;
    this.changeCount++;
    if (!this.textOf) this.stale.add(id);
    this.dropTagViews();
  }

  /**
   * Indexes waiting notes' words until done or until `budgetMs` have passed; answers whether
   * words are still waiting.
   */
  indexPending(budgetMs = Infinity): boolean {
    if (this.stale.size === 0) return false;
    this.answers.clear();
    const deadline = performance.now() + budgetMs;
    for (const id of this.stale) {
      if (this.indexed.has(id)) this.words.remove(id);
      const entry = this.entries.get(id);
      if (entry) {
        this.words.add(id, valuesOf(entry.doc, this.given.get(id) ?? entry.doc.content!));
        this.indexed.add(id);
      } else {
        this.indexed.delete(id);
      }
      this.stale.delete(id);
      this.given.delete(id);
      if (performance.now() >= deadline) break;
    }
    if (this.stale.size > 0) return true;
    this.words.settle();
    return false;
  }

  /**
   * At most 50 rows for a search box query: free words through the index (best first), or
   * every note by most recent change when there are none; "#tag" filters keep the notes
   * carrying each tag or one below it.
   */
  search(query: string, options: SearchOptions = {}): SearchResult<N>[] {
    const { text, tags } = parseSearchQuery(query);
    const keep = (entry: Entry<N>) =>
      (options.includeArchived || !entry.note.archived) &&
      tags.every((filter) => entry.tagsLower.some((tag) => tagMatchesFilter(tag, filter)));

    const rows: SearchResult<N>[] = [];
    if (text === "") {
      const kept = [...this.entries.values()].filter(keep);
      kept.sort((a, b) => b.note.updatedAt - a.note.updatedAt);
      for (const entry of kept.slice(0, searchResultLimit)) rows.push(resultRow(entry.note, this.textFor(entry.doc), 1));
      return rows;
    }
    const hits = this.rankedHits(text);
    for (let rank = 0; rows.length < searchResultLimit; rank++) {
      const hit = hits.at(rank);
      if (!hit) break;
      const entry = this.entries.get(hit.id)!;
      if (keep(entry)) rows.push(resultRow(entry.note, this.textFor(entry.doc), hit.score));
    }
    return rows;
  }

  /**
   * Rows for hits ranked elsewhere (by a copy of this index holding the same notes), skipping notes this index
   * no longer holds.
   */
  rowsOf(hits: ReadonlyArray<{ id: string; score: number }>): SearchResult<N>[] {
    const rows: SearchResult<N>[] = [];
    for (const { id, score } of hits) {
      const entry = this.entries.get(id);
      if (entry) rows.push(resultRow(entry.note, this.textFor(entry.doc), score));
    }
    return rows;
  }

  /**
   * The index's answer for the free words, best first. Recent answers are kept until the
   * index changes: going back over a word (backspace, retyping) costs nothing.
   */
  private rankedHits(text: string): OrderedHits {
    if (this.textOf) throw new Error("this index keeps no words: free words are answered by the index that does");
    this.indexPending();
    const cached = this.answers.get(text);
    if (cached) return cached;
    // Same answers as MiniSearch's own search over these documents, without its per-term bookkeeping. Equal
    // scores are put in note-list order, so the answer does not depend on how the index was built.
    const raw = rankedScores(this.words, text, { fields, boost, fuzzy }, this.queryCache);
    const hits = new OrderedHits(raw, (doc, score) => {
      const id = this.words.idOf(doc)!;
      const entry = this.entries.get(id);
      return entry && { id, seq: entry.seq, score };
    });
    if (this.answers.size >= answerCacheSize) this.answers.delete(this.answers.keys().next().value!);
    this.answers.set(text, hits);
    return hits;
  }

  /** Every tag of the notes that are not archived, once each, in order of first appearance. */
  tagNames(): readonly string[] {
    if (!this.liveTags) {
      const names = new Set<string>();
      for (const entry of this.entries.values()) if (!entry.note.archived) for (const tag of entry.doc.tags) names.add(tag);
      this.liveTags = [...names];
    }
    return this.liveTags;
  }

  private dropTagViews(): void {
    this.tree = null;
    this.liveTags = null;
  }

  /** The tag tree of the notes that are not archived; the same object until a note's tags or archiving change. */
  tagTree(): TagTreeNode {
    if (!this.tree) {
      const lists: string[][] = [];
      for (const entry of this.entries.values()) if (!entry.note.archived) lists.push(entry.doc.tags);
      this.tree = buildTagTreeFrom(lists);
    }
    return this.tree;
  }

  /** The tags of the note's text as the index holds it. */
  tagsOf(id: string): string[] | undefined {
    return this.entries.get(id)?.doc.tags;
  }

  private textFor(doc: IndexedDocument): () => string {
    const { textOf } = this;
    return textOf ? () => textOf(doc.id) : () => doc.content ?? "";
  }

  /** Whether `text` is the one `doc` was made from, as far as this index can tell. */
  private sameText(doc: IndexedDocument, text: string): boolean {
    if (doc.content !== null) return doc.content === text;
    return this.dropTexts && doc.length === text.length && doc.fingerprint === textFingerprint(text);
  }

  private makeEntry(note: N, text: string, seq: number, tags = extractTags(text), length = text.length): Entry<N> {
    return {
      note,
      doc: {
        id: note.id,
        title: note.title,
        content: this.textOf || this.dropTexts ? null : text,
        fingerprint: this.dropTexts ? textFingerprint(text) : 0,
        length,
        tags,
      },
      tagsLower: tags.map((tag) => tag.toLowerCase()),
      seq,
    };
  }
}
