import { processTerm, tokenize } from "./searchTokens";
import type { PostingLists } from "./postingList";
import type { WordPostings } from "./wordPostings";

// MiniSearch's own query path builds, for every matching document, a record of every
// derived term that matched it. A one-letter prefix in a large workspace derives thousands of
// terms over nearly every note, and that bookkeeping (not the scoring) costs seconds. This
// runs the same query (same terms, weights, BM25 and AND combination, same order of
// floating-point additions) over the word index's postings and keeps only the scores.
//
// The additions for one document happen in the order MiniSearch makes them (exact term, then
// prefix terms in the radix tree's iteration order, then fuzzy terms; fields in the order
// given), so every score is bit for bit the one `mini.search` computes over the same documents.

export interface RankedQueryOptions {
  /** Field names, by field id. */
  fields: readonly string[];
  boost: Readonly<Record<string, number>>;
  fuzzy: number;
  maxFuzzy?: number;
}

/** Matching documents by the index's short ids, in the order first scored, with their scores. */
export interface RankedScores {
  docs: number[];
  scores: Float64Array;
}

const BM25 = { k: 1.2, b: 0.7, d: 0.5 };
const WEIGHTS = { fuzzy: 0.45, prefix: 0.375 };
const { d: bm25d, k: bm25k, b: bm25b } = BM25;
const bm25k1 = bm25k + 1;

/**
 * Per-document scores for one term, in dense arrays indexed by the index's short document
 * ids; `docs` lists the documents in the order they were first scored (MiniSearch's order).
 */
class TermScores {
  values = new Float64Array(1024);
  stamps = new Uint32Array(1024);
  generation = 0;
  docs: number[] = [];

  reset(size: number): void {
    if (size > this.stamps.length) this.grow(size);
    this.docs = [];
    if (++this.generation === 0xffffffff) {
      this.stamps.fill(0);
      this.generation = 1;
    }
  }

  /** Keeps only these documents (their values stay as they are). */
  keepOnly(docs: number[]): void {
    this.reset(0);
    for (const doc of docs) this.stamps[doc] = this.generation;
    this.docs = docs;
  }

  has(doc: number): boolean {
    return doc < this.stamps.length && this.stamps[doc] === this.generation;
  }

  private grow(size: number): void {
    size = Math.max(size, this.stamps.length * 2);
    const values = new Float64Array(size);
    values.set(this.values);
    const stamps = new Uint32Array(size);
    stamps.set(this.stamps);
    this.values = values;
    this.stamps = stamps;
  }
}

// Two buffers reused by every query: the running AND result and the current term.
let combined = new TermScores();
let current = new TermScores();

/**
 * BM25's length term per field and document, `k * (1 - b + b * length / average)`, computed
 * once per state of the index rather than once per posting. The averages change with every
 * document added or removed, and each of those changes the next short id or the count.
 */
interface Norms {
  nextId: number;
  count: number;
  byField: Float64Array[];
}
const normsOf = new WeakMap<WordPostings, Norms>();

function fieldNorms(index: WordPostings): Float64Array[] {
  const kept = normsOf.get(index);
  if (kept && kept.nextId === index.nextId && kept.count === index.documentCount) return kept.byField;
  const byField = index.fieldLengths.map((perDoc, f) => {
    const avg = index.averageLengths[f];
    const norm = kept && kept.byField[f].length >= index.nextId ? kept.byField[f] : new Float64Array(perDoc.length);
    for (let doc = 0; doc < index.nextId; doc++) norm[doc] = bm25k * (1 - bm25b + (bm25b * perDoc[doc]) / avg);
    return norm;
  });
  normsOf.set(index, { nextId: index.nextId, count: index.documentCount, byField });
  return byField;
}

/** The ids of the terms a prefix expands to, in the term tree's order (SearchableMap's). */
type Expansion = number[];

/** Prefix expansions kept (a one-letter prefix holds a few thousand terms). */
const expansionCacheSize = 64;

function expand(index: WordPostings, prefix: string): Expansion {
  const made: Expansion = [];
  index.tree.forEachWithPrefix(prefix, (id) => made.push(id));
  return made;
}

/**
 * Each prefix's expansion into terms, kept until a term under it is created or deleted (which
 * is also what can reorder the tree); a longer prefix is cut out of a shorter one's. Not
 * walking the tree again for each keystroke is what makes one- and two-letter prefixes cheap.
 */
export class QueryCache {
  private expansions = new Map<string, Expansion>();

  constructor(index: WordPostings) {
    index.onTermChange = (term) => {
      if (this.expansions.size === 0) return;
      for (const prefix of this.expansions.keys()) if (index.terms.startsWith(term, prefix)) this.expansions.delete(prefix);
    };
  }

  /** The terms `prefix` expands to (itself included when it is a term), in the tree's order. */
  expansion(index: WordPostings, prefix: string): Expansion {
    const kept = this.expansions.get(prefix);
    if (kept) {
      this.expansions.delete(prefix);
      this.expansions.set(prefix, kept);
      return kept;
    }
    let made: Expansion | undefined;
    // A prefix's terms are one subtree, so they stand together, in the same order, inside any
    // shorter prefix's expansion.
    for (let length = prefix.length - 1; length > 0 && !made; length--) {
      const wider = this.expansions.get(prefix.slice(0, length));
      if (!wider) continue;
      made = [];
      for (const term of wider) {
        if (!index.terms.startsWith(term, prefix)) {
          if (made.length > 0) break;
          continue;
        }
        made.push(term);
      }
    }
    made ??= expand(index, prefix);
    if (this.expansions.size >= expansionCacheSize) this.expansions.delete(this.expansions.keys().next().value!);
    this.expansions.set(prefix, made);
    return made;
  }
}

/** The matching documents' scores, unsorted; the fast core of `rankedQuery`. */
export function rankedScores(index: WordPostings, text: string, options: RankedQueryOptions, cache?: QueryCache): RankedScores {
  const terms = tokenize(text)
    .map((t) => processTerm(t))
    .filter((t): t is string => !!t);
  if (terms.length === 0) return { docs: [], scores: new Float64Array(0) };
  const fields = options.fields.map((f, id) => ({ id, boost: options.boost[f] || 1 }));
  const norms = fieldNorms(index);

  combined.reset(index.nextId);
  termScores(index, terms[0], fields, norms, options, combined, cache);
  for (let i = 1; i < terms.length && combined.docs.length > 0; i++) {
    current.reset(index.nextId);
    termScores(index, terms[i], fields, norms, options, current, cache);
    // AND: keep the documents of this term that every earlier term matched, in this term's order.
    const docs: number[] = [];
    for (const doc of current.docs) {
      if (!combined.has(doc)) continue;
      current.values[doc] = combined.values[doc] + current.values[doc];
      docs.push(doc);
    }
    current.keepOnly(docs);
    [combined, current] = [current, combined];
  }
  const quality = new Set(terms).size;
  const docs = combined.docs;
  const scores = new Float64Array(docs.length);
  for (let i = 0; i < docs.length; i++) scores[i] = combined.values[docs[i]] * quality;
  return { docs, scores };
}

/** Every document matching all terms of `text` (prefix and fuzzy), best score first. */
export function rankedQuery(
  index: WordPostings,
  text: string,
  options: RankedQueryOptions,
  cache?: QueryCache,
): Array<{ id: string | undefined; score: number }> {
  const { docs, scores } = rankedScores(index, text, options, cache);
  const out: Array<{ id: string | undefined; score: number }> = [];
  for (let i = 0; i < docs.length; i++) out.push({ id: index.idOf(docs[i]), score: scores[i] });
  out.sort((a, b) => b.score - a.score);
  return out;
}

function termScores(
  index: WordPostings,
  term: string,
  fields: Array<{ id: number; boost: number }>,
  norms: Float64Array[],
  options: RankedQueryOptions,
  scores: TermScores,
  cache: QueryCache | undefined,
): void {
  const total = index.documentCount;
  const add = (term: number, weight: number) => {
    if (term < 0) return;
    for (const field of fields) {
      const list = index.listOf(term, field.id);
      if (list < 0) continue;
      const factor = weight * 1 * field.boost * 1;
      scorePostings(index.postings, list, norms[field.id], factor, invDocFreq(total, index.postings.length(list)), scores);
    }
  };

  add(index.termId(term), 1);
  const maxDistance = Math.min(options.maxFuzzy ?? 6, Math.round(term.length * options.fuzzy));
  const fuzzyIds: number[] = [];
  const fuzzyDistances: number[] = [];
  if (maxDistance) {
    index.tree.fuzzy(term, maxDistance, (id, distance) => {
      fuzzyIds.push(id);
      fuzzyDistances.push(distance);
    });
  }
  for (const derived of cache ? cache.expansion(index, term) : expand(index, term)) {
    const length = index.terms.keyLength(derived);
    const distance = length - term.length;
    if (!distance) continue;
    add(derived, (WEIGHTS.prefix * length) / (length + 0.3 * distance));
  }
  // Fuzzy matches in the order found, less those the prefix already scored (the terms it expands to).
  for (let i = 0; i < fuzzyIds.length; i++) {
    const derived = fuzzyIds[i];
    const distance = fuzzyDistances[i];
    if (!distance || index.terms.startsWith(derived, term)) continue;
    const length = index.terms.keyLength(derived);
    add(derived, (WEIGHTS.fuzzy * length) / (length + distance));
  }
}

/** Constant for a term and field; computed as MiniSearch does, so scores stay identical. */
function invDocFreq(total: number, matching: number): number {
  return Math.log(1 + (total - matching + 0.5) / (matching + 0.5));
}

// MiniSearch's BM25 term by term, operation for operation:
// factor * (idf * (d + tf * (k + 1) / (tf + norm))), norm as in `fieldNorms`.
function scorePostings(postings: PostingLists, list: number, norm: Float64Array, factor: number, idf: number, scores: TermScores): void {
  const { values, stamps, generation, docs } = scores;
  for (postings.read(list); postings.next(); ) {
    const doc = postings.doc;
    const termFreq = postings.termFrequency;
    const score = factor * (idf * (bm25d + (termFreq * bm25k1) / (termFreq + norm[doc])));
    if (stamps[doc] === generation) {
      values[doc] += score;
    } else {
      stamps[doc] = generation;
      values[doc] = score;
      docs.push(doc);
    }
  }
}
