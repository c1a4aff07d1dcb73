import { forEachTokenPlace, processTerm } from "./searchTokens";
import { SpellingTable } from "./spellingTable";
import { PostingLists } from "./postingList";
import { TermTree } from "./termTree";

// The word index of the search, in MiniSearch's model (same tokens, terms, term tree and BM25 statistics,
// changed in the same order, so a query scores exactly as `mini.search` over the same documents) but with
// each term's postings in one list of bytes per field (PostingLists) instead of a Map per term and field.
// Filling millions of small Maps was most of a first build over a large workspace; appending a document's
// counts, summed per term first, is a fraction of it, and queries read the lists as they are.

export interface TermPostings {
  readonly key: string;
  /** Its value in the term tree. */
  readonly id: number;
  /**
   * The first of the tokens spelt differently that became this term ("Le", "le"), to forget them with it; the
   * spelling table chains the others.
   */
  spellings: number;
  /** The field being counted, this term's occurrences in it so far and the place of the last one. */
  stamp: number;
  pending: number;
  last: number;
}

/**
 * A copy of a token that holds none of the text it was cut from. The engine keeps a slice of a string as a view
 * on that string's characters, and a joined string as its parts until something reads it whole: a term kept
 * that way would keep the whole note it was first met in alive after its text is dropped (or packed), tens of
 * kilobytes for a word. A JSON round trip gives a string with characters of its own.
 */
const detached = (token: string): string => (token.length <= 4 ? token : JSON.parse(JSON.stringify(token)));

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
  /** Every term by its id (`termById`), for prefix and fuzzy look-ups. */
  readonly tree = new TermTree();
  readonly terms = new Map<string, TermPostings>();
  /** Each term's documents in each field (ascending short ids: ids only grow), and how often it occurs in each. */
  readonly postings = new PostingLists();
  /** By term id and field (`id * fieldCount + field`), the term's list in `postings` there, or -1. */
  private lists = new Int32Array(0);
  /** The terms by id; a forgotten term's id is given again to a new one. */
  private readonly byId: Array<TermPostings | undefined> = [];
  private readonly freeIds: number[] = [];
  /** Each field's length (distinct tokens) by short id; a removed document's entry is never read again. */
  fieldLengths: Float64Array[];
  readonly averageLengths: number[];
  documentCount = 0;
  nextId = 0;
  /** Called when a term is created or deleted, which is also when the tree's order can change. */
  onTermChange: ((term: string) => void) | null = null;
  private readonly documentIds = new Map<number, string>();
  /**
   * By short id, what removing the document takes out: for each field, the count of its terms and their ids in
   * the order of their last occurrence, the order in which MiniSearch's removal takes each term's posting out
   * (a term leaves the tree at its last one, and the order of those departures shapes the tree). Removal so
   * needs no text: a fraction of a text's size, where every text kept was a copy of the workspace.
   */
  private readonly departures = new Map<number, Int32Array>();
  private readonly shortIds = new Map<string, number>();
  private readonly spellings = new SpellingTable();
  private stamp = 0;

  constructor(readonly fieldCount: number) {
    this.fieldLengths = Array.from({ length: fieldCount }, () => new Float64Array(64));
    this.averageLengths = new Array<number>(fieldCount).fill(0);
  }

  idOf(doc: number): string | undefined {
    return this.documentIds.get(doc);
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

  /** The term the tree holds as `id`. */
  termById(id: number): TermPostings {
    return this.byId[id]!;
  }

  /** Every term in the tree's order (SearchableMap's iteration order), with its postings. */
  termsInTreeOrder(): TermPostings[] {
    const out: TermPostings[] = [];
    this.tree.forEachWithPrefix("", (id) => out.push(this.byId[id]!));
    return out;
  }

  /** Adds a document by its field values (field ids are positions); its id must not be in the index. */
  add(id: string, values: readonly string[]): void {
    const doc = this.nextId++;
    this.documentIds.set(doc, id);
    this.shortIds.set(id, doc);
    this.documentCount++;
    if (doc >= this.fieldLengths[0].length) this.growLengths(doc + 1);
    const touched: TermPostings[] = [];
    const departures: number[] = [];
    for (let field = 0; field < this.fieldCount; field++) {
      const stamp = ++this.stamp;
      let distinct = 0;
      let place = 0;
      const text = values[field];
      const { spellings } = this;
      forEachTokenPlace(text, (from, to, hash) => {
        place++;
        let spelling = spellings.find(text, from, to, hash);
        if (spelling < 0) spelling = this.spell(text.slice(from, to), hash);
        if (spellings.stampOf(spelling) !== stamp) {
          spellings.setStamp(spelling, stamp);
          distinct++;
        }
        const id = spellings.termOf(spelling);
        if (id < 0) return;
        const term = this.byId[id]!;
        term.last = place;
        if (term.stamp !== stamp) {
          term.stamp = stamp;
          term.pending = 1;
          touched.push(term);
        } else {
          term.pending++;
        }
      });
      this.fieldLengths[field][doc] = distinct;
      const average = this.averageLengths[field];
      this.averageLengths[field] = (average * (this.documentCount - 1) + distinct) / this.documentCount;
      for (const term of touched) this.postings.push(this.listFor(term.id, field), doc, term.pending);
      departures.push(touched.length);
      for (const term of touched.sort((a, b) => a.last - b.last)) departures.push(term.id);
      touched.length = 0;
    }
    this.departures.set(doc, Int32Array.from(departures));
  }

  /** Removes a document (as MiniSearch does, given the values it was added with). */
  remove(id: string): void {
    const doc = this.shortIds.get(id);
    if (doc === undefined) return;
    const departures = this.departures.get(doc)!;
    let at = 0;
    for (let field = 0; field < this.fieldCount; field++) {
      const length = this.fieldLengths[field][doc];
      const count = this.documentCount;
      this.averageLengths[field] = count === 1 ? 0 : (this.averageLengths[field] * count - length) / (count - 1);
      const n = departures[at++];
      for (let i = 0; i < n; i++) {
        const term = this.byId[departures[at + i]]!;
        const slot = term.id * this.fieldCount + field;
        if (this.postings.remove(this.lists[slot], doc) > 0) continue;
        this.postings.drop(this.lists[slot]);
        this.lists[slot] = -1;
        if (this.lists.subarray(slot - field, slot - field + this.fieldCount).every((list) => list < 0)) this.forget(term);
      }
      at += n;
    }
    this.departures.delete(doc);
    this.documentIds.delete(doc);
    this.shortIds.delete(id);
    this.documentCount--;
  }

  /**
   * This index's words for `merge`. Only for an index that has had additions alone: its short ids are then the
   * positions of `ids`, and its terms were created in the order of their first occurrence.
   */
  exportWords(): ExportedWords {
    const ids = [...this.documentIds.values()];
    if (ids.length !== this.nextId) throw new Error("only an index without removals can be merged into another");
    let terms = "";
    let size = 0;
    const placeOf = new Int32Array(this.byId.length);
    let place = 0;
    for (const [key, term] of this.terms) {
      terms += key + "\n";
      placeOf[term.id] = place++;
      size += this.fieldCount;
      for (let field = 0; field < this.fieldCount; field++) {
        const list = this.listOf(term.id, field);
        if (list >= 0) size += 2 * this.postings.length(list);
      }
    }
    const postings = new Int32Array(size);
    let at = 0;
    for (const term of this.terms.values()) {
      for (let field = 0; field < this.fieldCount; field++) {
        const list = this.listOf(term.id, field);
        const n = list < 0 ? 0 : this.postings.length(list);
        postings[at++] = n;
        let i = at;
        this.forEachPosting(term.id, field, (doc, termFrequency) => {
          postings[i] = doc;
          postings[i + n] = termFrequency;
          i++;
        });
        at += 2 * n;
      }
    }
    let departureCount = 0;
    for (const list of this.departures.values()) departureCount += list.length;
    const departures = new Int32Array(departureCount);
    at = 0;
    for (let doc = 0; doc < this.nextId; doc++) {
      const list = this.departures.get(doc)!;
      for (let i = 0, field = 0; field < this.fieldCount; field++) {
        const n = (departures[at++] = list[i++]);
        for (let end = i + n; i < end; i++) departures[at++] = placeOf[list[i]];
      }
    }
    const fieldLengths = this.fieldLengths.map((lengths) => lengths.slice(0, this.nextId));
    return { ids, terms, postings, fieldLengths, departures };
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
    const { postings } = words;
    const idOf: number[] = [];
    let at = 0;
    for (let from = 0, to = words.terms.indexOf("\n"); to >= 0; from = to + 1, to = words.terms.indexOf("\n", from)) {
      const key = words.terms.slice(from, to);
      const term = this.terms.get(key) ?? this.createTerm(key);
      idOf.push(term.id);
      for (let field = 0; field < this.fieldCount; field++) {
        const n = postings[at++];
        if (n === 0) continue;
        const list = this.listFor(term.id, field);
        for (let i = 0; i < n; i++) this.postings.push(list, postings[at + i] + offset, postings[at + n + i]);
        at += 2 * n;
      }
    }
    at = 0;
    for (let i = 0; i < added; i++) {
      const list: number[] = [];
      for (let field = 0; field < this.fieldCount; field++) {
        const n = words.departures[at++];
        list.push(n);
        for (let end = at + n; at < end; at++) list.push(idOf[words.departures[at]]);
      }
      this.departures.set(offset + i, Int32Array.from(list));
    }
  }

  /** The token's spelling, its term created (in the tree too) if it is new. */
  private spell(met: string, hash: number): number {
    const key = processTerm(met);
    if (!key) return this.spellings.add(met, hash, -1);
    const known = this.terms.get(key);
    if (known) return (known.spellings = this.spellings.add(met, hash, known.id, known.spellings));
    // The key is kept: a copy of its own, not a view on the text it was cut from.
    const term = this.createTerm(detached(key));
    return (term.spellings = this.spellings.add(met, hash, term.id));
  }

  /** A new term, without spellings yet. */
  private createTerm(key: string): TermPostings {
    // Sized exactly: an empty array grows by many slots at its first element, times a hundred thousand terms.
    const id = this.freeIds.pop() ?? this.byId.length;
    const term: TermPostings = { key, id, spellings: -1, stamp: 0, pending: 0, last: 0 };
    const slots = (id + 1) * this.fieldCount;
    if (slots > this.lists.length) {
      const more = new Int32Array(Math.max(slots, 2 * this.lists.length));
      more.set(this.lists);
      this.lists = more;
    }
    this.lists.fill(-1, id * this.fieldCount, slots);
    this.byId[id] = term;
    this.terms.set(key, term);
    this.tree.set(key, id);
    this.onTermChange?.(key);
    return term;
  }

  /** Term `id`'s list in `field`, created if it has none. */
  private listFor(id: number, field: number): number {
    const slot = id * this.fieldCount + field;
    if (this.lists[slot] < 0) this.lists[slot] = this.postings.create();
    return this.lists[slot];
  }

  private forget(term: TermPostings): void {
    const { key } = term;
    for (let s = term.spellings; s >= 0; ) {
      const next = this.spellings.nextOfTerm(s);
      this.spellings.delete(s);
      s = next;
    }
    this.terms.delete(key);
    this.onTermChange?.(key);
    this.tree.delete(key);
    this.byId[term.id] = undefined;
    this.freeIds.push(term.id);
  }

  private growLengths(size: number): void {
    const length = Math.max(size, this.fieldLengths[0].length * 2);
    this.fieldLengths = this.fieldLengths.map((old) => {
      const grown = new Float64Array(length);
      grown.set(old);
      return grown;
    });
  }
}
