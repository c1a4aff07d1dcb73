import MiniSearch from "minisearch";
import SearchableMap from "minisearch/SearchableMap";

// The word index of the search, in MiniSearch's model (same tokens, terms, term tree and BM25 statistics,
// changed in the same order, so a query scores exactly as `mini.search` over the same documents) but with
// each term's postings in two flat arrays instead of a Map per term and field. Filling millions of small Maps
// was most of a first build over a large workspace; appending a document's counts, summed per term first,
// is a fraction of it, and queries read the arrays as they are.

/** One term's documents in one field (ascending short ids: ids only grow) and how often it occurs in each. */
export interface FieldPostings {
  docs: number[];
  counts: number[];
}

export interface TermPostings {
  /** By field id. */
  fields: Array<FieldPostings | undefined>;
  /** The tokens spelt differently that became this term ("Le", "le"), to forget them with it. */
  spellings: string[];
  /** The field being counted and this term's occurrences in it so far. */
  stamp: number;
  pending: number;
}

/** A token as met: the term it becomes (none when it becomes no term) and the field it was last counted in. */
interface Spelling {
  term: TermPostings | undefined;
  stamp: number;
}

const tokenize = MiniSearch.getDefault("tokenize") as (text: string) => string[];
const processTerm = MiniSearch.getDefault("processTerm") as (term: string) => string | null | undefined | false;

export class WordPostings {
  /** Every term, for prefix and fuzzy look-ups; the same objects as in `terms`. */
  readonly tree = new SearchableMap<TermPostings>();
  readonly terms = new Map<string, TermPostings>();
  /** Each field's length (distinct tokens) by short id; a removed document's entry is never read again. */
  fieldLengths: Float64Array[];
  readonly averageLengths: number[];
  documentCount = 0;
  nextId = 0;
  /** Called when a term is created or deleted, which is also when the tree's order can change. */
  onTermChange: ((term: string) => void) | null = null;
  private readonly documentIds = new Map<number, string>();
  private readonly shortIds = new Map<string, number>();
  private readonly spellings = new Map<string, Spelling>();
  private stamp = 0;

  constructor(readonly fieldCount: number) {
    this.fieldLengths = Array.from({ length: fieldCount }, () => new Float64Array(64));
    this.averageLengths = new Array<number>(fieldCount).fill(0);
  }

  idOf(doc: number): string | undefined {
    return this.documentIds.get(doc);
  }

  /** Adds a document by its field values (field ids are positions); its id must not be in the index. */
  add(id: string, values: readonly string[]): void {
    const doc = this.nextId++;
    this.documentIds.set(doc, id);
    this.shortIds.set(id, doc);
    this.documentCount++;
    if (doc >= this.fieldLengths[0].length) this.growLengths(doc + 1);
    const touched: TermPostings[] = [];
    for (let field = 0; field < this.fieldCount; field++) {
      const stamp = ++this.stamp;
      let distinct = 0;
      for (const token of tokenize(values[field])) {
        const spelling = this.spellings.get(token) ?? this.spell(token);
        if (spelling.stamp !== stamp) {
          spelling.stamp = stamp;
          distinct++;
        }
        const term = spelling.term;
        if (!term) continue;
        if (term.stamp !== stamp) {
          term.stamp = stamp;
          term.pending = 1;
          touched.push(term);
        } else {
          term.pending++;
        }
      }
      this.fieldLengths[field][doc] = distinct;
      const average = this.averageLengths[field];
      this.averageLengths[field] = (average * (this.documentCount - 1) + distinct) / this.documentCount;
      for (const term of touched) {
        const postings = (term.fields[field] ??= { docs: [], counts: [] });
        postings.docs.push(doc);
        postings.counts.push(term.pending);
      }
      touched.length = 0;
    }
  }

  /** Removes a document given the same field values it was added with. */
  remove(id: string, values: readonly string[]): void {
    const doc = this.shortIds.get(id);
    if (doc === undefined) return;
    for (let field = 0; field < this.fieldCount; field++) {
      const length = this.fieldLengths[field][doc];
      const count = this.documentCount;
      this.averageLengths[field] = count === 1 ? 0 : (this.averageLengths[field] * count - length) / (count - 1);
      // Occurrence by occurrence, as MiniSearch takes them out: a term leaves the tree at its last one, and the
      // order of those departures is what shapes the tree.
      const stamp = ++this.stamp;
      for (const token of tokenize(values[field])) {
        const term = this.spellings.get(token)?.term ?? this.termOf(token);
        if (!term) continue;
        const postings = term.fields[field];
        if (!postings) continue;
        if (term.stamp !== stamp) {
          const at = indexOf(postings.docs, doc);
          if (at < 0) continue;
          term.stamp = stamp;
          term.pending = postings.counts[at];
        }
        if (--term.pending > 0) continue;
        const at = indexOf(postings.docs, doc);
        postings.docs.splice(at, 1);
        postings.counts.splice(at, 1);
        if (postings.docs.length === 0) term.fields[field] = undefined;
        if (term.fields.every((f) => f === undefined)) this.forget(term, processTerm(token) as string);
      }
    }
    this.documentIds.delete(doc);
    this.shortIds.delete(id);
    this.documentCount--;
  }

  private termOf(token: string): TermPostings | undefined {
    const term = processTerm(token);
    return term ? this.terms.get(term) : undefined;
  }

  /** The token's spelling, its term created (in the tree too) if it is new. */
  private spell(token: string): Spelling {
    const key = processTerm(token);
    let term: TermPostings | undefined;
    if (key) {
      term = this.terms.get(key);
      if (!term) {
        term = { fields: [], spellings: [], stamp: 0, pending: 0 };
        this.terms.set(key, term);
        this.tree.set(key, term);
        this.onTermChange?.(key);
      }
      term.spellings.push(token);
    }
    const spelling = { term, stamp: 0 };
    this.spellings.set(token, spelling);
    return spelling;
  }

  private forget(term: TermPostings, key: string): void {
    for (const token of term.spellings) this.spellings.delete(token);
    this.terms.delete(key);
    this.onTermChange?.(key);
    this.tree.delete(key);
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

/** The position of `doc` in ascending `docs`, or -1. */
function indexOf(docs: number[], doc: number): number {
  let lo = 0;
  let hi = docs.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >>> 1;
    if (docs[mid] < doc) lo = mid + 1;
    else if (docs[mid] > doc) hi = mid - 1;
    else return mid;
  }
  return -1;
}
