import { forEachTokenPlace, processTerm } from "./searchTokens";
import { SpellingTable } from "./spellingTable";
import { PostingLists } from "./postingList";
import { TermTable } from "./termTable";
import { TermTree } from "./termTree";
import { CharPool, grown, resized, settled } from "./typedColumns";
import { VarintReader, VarintWriter } from "./varint";
import { sortByKey } from "./columnSort";
import { releaseBuffer } from "./releasedBuffers";
import type { MovableClass } from "./movedClasses";

// The word index of the search, in MiniSearch's model (same tokens, terms, term tree and BM25 statistics,
// changed in the same order, so a query scores exactly as `mini.search` over the same documents) but with
// each term's postings in one list of bytes per field (PostingLists) instead of a Map per term and field.
// Filling millions of small Maps was most of a first build over a large workspace; appending a document's
// counts, summed per term first, is a fraction of it, and queries read the lists as they are. A term is a
// number: its id in the term tree, its characters and counters in a TermTable.

/**
 * The words of documents indexed by another index, to be taken in by `WordPostings.merge`: terms in the order
 * they were created, and for each term and field the count of documents, their short ids, their counts.
 */
export interface ExportedWords {
  ids: string[];
  /**
   * The terms, each followed by "\n" (a separator for the tokenizer, so in no term): one string crosses threads
   * far faster than tens of thousands.
   */
  terms: string;
  postings: Int32Array;
  /** By field, by short id. */
  fieldLengths: Float64Array[];
  /** Each document's `departures`, its terms given by their place in `terms`, one document after the other. */
  departures: Int32Array;
}

export class WordPostings {
  /**
   * The characters of spellings, terms and tree labels, in one pool: a term is mostly spelt as one of its tokens,
   * and a new label is the end of a term, so most are held once.
   */
  private readonly chars = new CharPool(1 << 16);
  /** Every term by its id, for prefix and fuzzy look-ups, and exact ones (`termId`). */
  readonly tree = new TermTree(256, this.chars);
  readonly terms = new TermTable(1024, this.chars);
  /** Each term's documents in each field (ascending short ids: ids only grow), and how often it occurs in each. */
  readonly postings = new PostingLists();
  /** By term id and field (`id * fieldCount + field`), the term's list in `postings` there, or -1. */
  private lists = new Int32Array(0);
  /** Ids of forgotten terms, given again to new ones. */
  private readonly freeIds: number[] = [];
  private nextTermId = 0;
  /** Each field's length (distinct tokens) by short id; a removed document's entry is never read again. */
  fieldLengths: Float64Array[];
  readonly averageLengths: number[];
  documentCount = 0;
  nextId = 0;
  /** Called when a term is created or is about to be forgotten, which is also when the tree's order can change. */
  onTermChange: ((id: number) => void) | null = null;
  private readonly documentIds = new Map<number, string>();
  /**
   * By short id, what removing the document takes out: for each field, the count of its terms and their ids in
   * the order of their last occurrence, the order in which MiniSearch's removal takes each term's posting out
   * (a term leaves the tree at its last one, and the order of those departures shapes the tree), as varints.
   * Removal so needs no text: a fraction of a text's size, where every text kept was a copy of the workspace.
   */
  private readonly departures = new Map<number, Uint8Array>();
  private readonly shortIds = new Map<string, number>();
  private readonly spellings = new SpellingTable(1024, this.chars);
  private stamp = 0;
  // What `add` reuses from one document to the next, rather than making and dropping them for each of
  // thousands: the terms met in the field being counted, the departures written, a reader of them.
  private touched: Int32Array = new Int32Array(256);
  private touchedCount = 0;
  private readonly writer = new VarintWriter();
  private readonly reader = new VarintReader();
  /** The field text being counted, and what `countToken` has counted of it so far. */
  private text = "";
  private place = 0;
  private distinct = 0;

  constructor(readonly fieldCount: number) {
    this.fieldLengths = Array.from({ length: fieldCount }, () => new Float64Array(64));
    this.averageLengths = new Array<number>(fieldCount).fill(0);
  }

  /** How many terms the index holds. */
  get termCount(): number {
    return this.nextTermId - this.freeIds.length;
  }

  idOf(doc: number): string | undefined {
    return this.documentIds.get(doc);
  }

  /**
   * Whether this index, as read back from storage, holds exactly the documents `ids` with each of its parts in
   * its class: what a damaged or partly written copy would fail.
   */
  holdsExactly(ids: ReadonlySet<string>): boolean {
    const parts: Array<[unknown, MovableClass]> = [
      [this.chars, CharPool],
      [this.tree, TermTree],
      [this.terms, TermTable],
      [this.postings, PostingLists],
      [this.spellings, SpellingTable],
      [this.writer, VarintWriter],
      [this.reader, VarintReader],
    ];
    if (!parts.every(([part, kind]) => part !== null && typeof part === "object" && Object.getPrototypeOf(part) === kind.prototype)) return false;
    if (!(this.lists instanceof Int32Array) || !(this.touched instanceof Int32Array)) return false;
    if (this.fieldLengths.length !== this.fieldCount || !this.fieldLengths.every((column) => column instanceof Float64Array)) return false;
    if (this.documentCount !== ids.size || this.shortIds.size !== ids.size || this.documentIds.size !== ids.size) return false;
    for (const [id, doc] of this.shortIds) {
      if (!ids.has(id) || this.documentIds.get(doc) !== id || !(this.departures.get(doc) instanceof Uint8Array)) return false;
    }
    return this.nextTermId * this.fieldCount <= this.lists.length;
  }

  /** The id of term `key`, or -1. */
  termId(key: string): number {
    return this.tree.get(key);
  }

  /** The list of term `id`'s postings in `field`, or -1 when no document has it there. */
  listOf(id: number, field: number): number {
    return this.lists[id * this.fieldCount + field];
  }

  /** Each posting of term `id` in `field`, in order. */
  forEachPosting(id: number, field: number, each: (doc: number, termFrequency: number) => void): void {
    const list = this.listOf(id, field);
    if (list < 0) return;
    const { postings } = this;
    for (postings.read(list); postings.next(); ) each(postings.doc, postings.termFrequency);
  }

  /** Every term's id in the tree's order (SearchableMap's iteration order). */
  termsInTreeOrder(): number[] {
    const out: number[] = [];
    this.tree.forEachWithPrefix("", (id) => out.push(id));
    return out;
  }

  /** Adds a document by its field values (field ids are positions); its id must not be in the index. */
  add(id: string, values: readonly string[]): void {
    const doc = this.nextId++;
    this.documentIds.set(doc, id);
    this.shortIds.set(id, doc);
    this.documentCount++;
    if (doc >= this.fieldLengths[0].length) this.growLengths(doc + 1);
    this.terms.readyToCount();
    const { writer, terms } = this;
    // Made for each document rather than kept in a field: an index moved to another thread holds no function.
    const countToken = (from: number, to: number, hash: number) => this.countToken(from, to, hash);
    for (let field = 0; field < this.fieldCount; field++) {
      this.stamp++;
      this.place = 0;
      this.distinct = 0;
      this.text = values[field];
      forEachTokenPlace(this.text, countToken);
      this.text = "";
      const { distinct } = this;
      this.fieldLengths[field][doc] = distinct;
      const average = this.averageLengths[field];
      this.averageLengths[field] = (average * (this.documentCount - 1) + distinct) / this.documentCount;
      const { touched, touchedCount } = this;
      for (let i = 0; i < touchedCount; i++) this.postings.push(this.listFor(touched[i], field), doc, terms.count[touched[i]]);
      writer.push(touchedCount);
      sortByKey(touched, touchedCount, terms.last);
      for (let i = 0; i < touchedCount; i++) writer.push(touched[i]);
      this.touchedCount = 0;
    }
    this.departures.set(doc, writer.take());
  }

  /** Counts one token of the field text being added (`forEachTokenPlace`'s call-back). */
  private countToken(from: number, to: number, hash: number): void {
    const { spellings, terms, text, stamp } = this;
    const place = ++this.place;
    let spelling = spellings.find(text, from, to, hash);
    if (spelling < 0) spelling = this.spell(text.slice(from, to), hash);
    if (spellings.stampOf(spelling) !== stamp) {
      spellings.setStamp(spelling, stamp);
      this.distinct++;
    }
    const term = spellings.termOf(spelling);
    if (term < 0) return;
    terms.last[term] = place;
    if (terms.stamp[term] !== stamp) {
      terms.stamp[term] = stamp;
      terms.count[term] = 1;
      if (this.touchedCount === this.touched.length) this.touched = grown(this.touched);
      this.touched[this.touchedCount++] = term;
    } else {
      terms.count[term]++;
    }
  }

  /** Removes a document (as MiniSearch does, given the values it was added with). */
  remove(id: string): void {
    const doc = this.shortIds.get(id);
    if (doc === undefined) return;
    const departures = this.reader.start(this.departures.get(doc)!);
    for (let field = 0; field < this.fieldCount; field++) {
      const length = this.fieldLengths[field][doc];
      const count = this.documentCount;
      this.averageLengths[field] = count === 1 ? 0 : (this.averageLengths[field] * count - length) / (count - 1);
      for (let n = departures.next(); n > 0; n--) {
        const term = departures.next();
        const slot = term * this.fieldCount + field;
        if (this.postings.remove(this.lists[slot], doc) > 0) continue;
        this.postings.drop(this.lists[slot]);
        this.lists[slot] = -1;
        if (!this.hasPostings(term)) this.forget(term);
      }
    }
    this.departures.delete(doc);
    this.documentIds.delete(doc);
    this.shortIds.delete(id);
    this.documentCount--;
  }

  /**
   * This index's words for `merge`. Only for an index that has had additions alone: its short ids are then the
   * positions of `ids`, and its term ids the order of the terms' first occurrence.
   */
  exportWords(): ExportedWords {
    const ids = [...this.documentIds.values()];
    if (ids.length !== this.nextId) throw new Error("only an index without removals can be merged into another");
    const keys: string[] = [];
    let size = 0;
    for (let term = 0; term < this.nextTermId; term++) {
      keys.push(this.terms.keyOf(term));
      size += this.fieldCount;
      for (let field = 0; field < this.fieldCount; field++) {
        const list = this.listOf(term, field);
        if (list >= 0) size += 2 * this.postings.length(list);
      }
    }
    const postings = new Int32Array(size);
    let at = 0;
    for (let term = 0; term < this.nextTermId; term++) {
      for (let field = 0; field < this.fieldCount; field++) {
        const list = this.listOf(term, field);
        const n = list < 0 ? 0 : this.postings.length(list);
        postings[at++] = n;
        let i = at;
        this.forEachPosting(term, field, (doc, termFrequency) => {
          postings[i] = doc;
          postings[i + n] = termFrequency;
          i++;
        });
        at += 2 * n;
      }
    }
    // A varint ends at each byte below 0x80.
    let departureCount = 0;
    for (const bytes of this.departures.values()) for (const byte of bytes) if (byte < 0x80) departureCount++;
    const departures = new Int32Array(departureCount);
    at = 0;
    for (let doc = 0; doc < this.nextId; doc++) {
      const list = this.reader.start(this.departures.get(doc)!);
      for (let field = 0; field < this.fieldCount; field++) {
        const n = (departures[at++] = list.next());
        for (let i = 0; i < n; i++) departures[at++] = list.next();
      }
    }
    const fieldLengths = this.fieldLengths.map((lengths) => lengths.slice(0, this.nextId));
    return { ids, terms: keys.length > 0 ? keys.join("\n") + "\n" : "", postings, fieldLengths, departures };
  }

  /**
   * Takes in the documents of another index as if they were added here one by one after every document
   * already here, in their order: the same short ids, terms created in the same order, the same postings and
   * averages (`add`'s running average, step for step). A first build can so be split over several indexes.
   */
  merge(words: ExportedWords): void {
    const offset = this.nextId;
    const added = words.ids.length;
    if (offset + added > this.fieldLengths[0].length) this.growLengths(offset + added);
    for (let i = 0; i < added; i++) {
      this.documentIds.set(offset + i, words.ids[i]);
      this.shortIds.set(words.ids[i], offset + i);
      this.documentCount++;
      for (let field = 0; field < this.fieldCount; field++) {
        const length = words.fieldLengths[field][i];
        this.fieldLengths[field][offset + i] = length;
        const average = this.averageLengths[field];
        this.averageLengths[field] = (average * (this.documentCount - 1) + length) / this.documentCount;
      }
    }
    this.nextId += added;
    const { postings, terms } = words;
    // The terms are read in place, and their new ids kept in a buffer given back at the end: a string and an array
    // entry for each of tens of thousands of terms would stay in a resting worker's heap as garbage.
    const idOf = new Int32Array(countOf(terms, "\n"));
    let at = 0;
    for (let from = 0, to = terms.indexOf("\n"), k = 0; to >= 0; from = to + 1, to = terms.indexOf("\n", from), k++) {
      const known = this.tree.get(terms, from, to);
      const term = known >= 0 ? known : this.createTerm(terms, -1, from, to);
      idOf[k] = term;
      for (let field = 0; field < this.fieldCount; field++) {
        const n = postings[at++];
        if (n === 0) continue;
        const list = this.listFor(term, field);
        for (let i = 0; i < n; i++) this.postings.push(list, postings[at + i] + offset, postings[at + n + i]);
        at += 2 * n;
      }
    }
    at = 0;
    const { writer } = this;
    for (let i = 0; i < added; i++) {
      for (let field = 0; field < this.fieldCount; field++) {
        const n = words.departures[at++];
        writer.push(n);
        for (let end = at + n; at < end; at++) writer.push(idOf[words.departures[at]]);
      }
      this.departures.set(offset + i, writer.take());
    }
    releaseBuffer(idOf.buffer);
  }

  /** Gives back the room the index keeps to grow, when it has become a large part of it (after a batch of additions). */
  settle(): void {
    this.postings.settle();
    this.tree.settle();
    this.terms.settle(this.nextTermId);
    this.spellings.settle();
    this.chars.settle();
    [this.lists] = settled([this.lists], this.nextTermId * this.fieldCount);
    this.fieldLengths = settled(this.fieldLengths, this.nextId);
  }

  /** The token's spelling, its term created (in the tree too) if it is new. */
  private spell(met: string, hash: number): number {
    const key = processTerm(met);
    if (!key) return this.spellings.add(met, hash, -1);
    const { firstSpelling } = this.terms;
    const known = this.termId(key);
    if (known >= 0) return (firstSpelling[known] = this.spellings.add(met, hash, known, firstSpelling[known]));
    const at = this.chars.store(met);
    const term = this.createTerm(key, key === met ? at : -1);
    return (this.terms.firstSpelling[term] = this.spellings.add(met, hash, term, -1, at));
  }

  /**
   * A new term's id, without spellings or postings yet: `key`'s characters from `from` to `to` (all unless told).
   * `at`: where `chars` already holds them, if it does.
   */
  private createTerm(key: string, at = -1, from = 0, to = key.length): number {
    const id = this.freeIds.pop() ?? this.nextTermId++;
    this.terms.set(id, key, at, from, to);
    const slots = (id + 1) * this.fieldCount;
    if (slots > this.lists.length) this.lists = resized(this.lists, Math.max(slots, 2 * this.lists.length));
    this.lists.fill(-1, id * this.fieldCount, slots);
    this.tree.set(key, id, this.terms.charsOf(id), from, to);
    this.onTermChange?.(id);
    return id;
  }

  /** Term `id`'s list in `field`, created if it has none. */
  private listFor(id: number, field: number): number {
    const slot = id * this.fieldCount + field;
    if (this.lists[slot] < 0) this.lists[slot] = this.postings.create();
    return this.lists[slot];
  }

  private hasPostings(id: number): boolean {
    for (let field = 0; field < this.fieldCount; field++) if (this.listOf(id, field) >= 0) return true;
    return false;
  }

  private forget(id: number): void {
    for (let s = this.terms.firstSpelling[id]; s >= 0; ) {
      const next = this.spellings.nextOfTerm(s);
      this.spellings.delete(s);
      s = next;
    }
    this.onTermChange?.(id);
    this.tree.delete(this.terms.keyOf(id));
    this.freeIds.push(id);
  }

  private growLengths(size: number): void {
    const length = Math.max(size, this.fieldLengths[0].length * 2);
    this.fieldLengths = this.fieldLengths.map((old) => resized(old, length));
  }
}

/** How many times `unit` (one character) occurs in `text`. */
function countOf(text: string, unit: string): number {
  let count = 0;
  for (let at = text.indexOf(unit); at >= 0; at = text.indexOf(unit, at + 1)) count++;
  return count;
}

/** The classes of a word index's parts, for moving one to another thread (see movedClasses.ts). */
export const wordIndexClasses = (): MovableClass[] => [WordPostings, CharPool, TermTree, TermTable, SpellingTable, PostingLists, VarintWriter, VarintReader];
