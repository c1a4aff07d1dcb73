import MiniSearch from "minisearch";

// MiniSearch's own query path builds, for every matching document, a record of every
// derived term that matched it. A one-letter prefix in a large workspace derives thousands of
// terms over nearly every note, and that bookkeeping (not the scoring) costs seconds. This
// runs the same query (same terms, weights, BM25 and AND combination, same order of
// floating-point additions) over the index's own tables and keeps only the scores.
//
// The additions for one document happen in the order MiniSearch makes them (exact term, then
// prefix terms in the radix tree's iteration order, then fuzzy terms; fields in the order
// given), so every score is bit for bit the one `mini.search` computes.

interface FieldTermData extends Map<number, Map<number, number>> {}
/** A radix tree node: edge labels to child nodes, and "" to the term's data at a leaf. */
interface TreeNode extends Map<string, TreeNode | FieldTermData> {}
interface TermTree {
  _tree: TreeNode;
  _prefix: string;
  get(term: string): FieldTermData | undefined;
  atPrefix(prefix: string): TermTree;
  fuzzyGet(term: string, maxDistance: number): Map<string, [FieldTermData, number]>;
}
interface Internals {
  _index: TermTree;
  _fieldIds: Record<string, number>;
  _fieldLength: Map<number, number[]>;
  _avgFieldLength: number[];
  _documentCount: number;
  _documentIds: Map<number, unknown>;
  _nextId: number;
}

export interface RankedQueryOptions {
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
const LEAF = "";
const tokenize = MiniSearch.getDefault("tokenize") as (text: string) => string[];
const processTerm = MiniSearch.getDefault("processTerm") as (term: string) => string | null | undefined | false;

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
 * Each document's field lengths in dense arrays by short id, filled as documents join the
 * index (short ids are never reused, and a removed document's postings go with it, so its
 * stale length is never read).
 */
interface DenseLengths {
  filled: number;
  byField: Float64Array[];
}
const lengthsOf = new WeakMap<object, DenseLengths>();

function fieldLengths(index: Internals): Float64Array[] {
  let dense = lengthsOf.get(index);
  if (!dense) lengthsOf.set(index, (dense = { filled: 0, byField: index._avgFieldLength.map(() => new Float64Array(0)) }));
  if (dense.filled < index._nextId) {
    const size = Math.max(index._nextId, 2 * dense.byField[0]?.length || 0);
    dense.byField = index._avgFieldLength.map((_, f) => {
      const old = dense!.byField[f] ?? new Float64Array(0);
      if (old.length >= index._nextId) return old;
      const grown = new Float64Array(size).fill(NaN);
      grown.set(old.subarray(0, dense!.filled));
      return grown;
    });
    for (let doc = dense.filled; doc < index._nextId; doc++) {
      const lengths = index._fieldLength.get(doc);
      if (lengths) for (let f = 0; f < dense.byField.length; f++) dense.byField[f][doc] = lengths[f];
    }
    dense.filled = index._nextId;
  }
  return dense.byField;
}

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
const normsOf = new WeakMap<object, Norms>();

function fieldNorms(index: Internals): Float64Array[] {
  const kept = normsOf.get(index);
  if (kept && kept.nextId === index._nextId && kept.count === index._documentCount) return kept.byField;
  const lengths = fieldLengths(index);
  const byField = lengths.map((perDoc, f) => {
    const avg = index._avgFieldLength[f];
    const norm = kept && kept.byField[f].length >= index._nextId ? kept.byField[f] : new Float64Array(perDoc.length);
    for (let doc = 0; doc < index._nextId; doc++) norm[doc] = bm25k * (1 - bm25b + (bm25b * perDoc[doc]) / avg);
    return norm;
  });
  normsOf.set(index, { nextId: index._nextId, count: index._documentCount, byField });
  return byField;
}

/** Every term under `node`, in the order SearchableMap's own iterator visits them. */
function collectTerms(node: TreeNode, prefix: string, terms: string[], data: FieldTermData[]): void {
  // Depth first, each node's keys from the last inserted to the first, "" (the term ending
  // here) in its place among them: a stack filled in key order pops them in that order.
  const nodes: Array<TreeNode | FieldTermData> = [node];
  const prefixes: string[] = [prefix];
  const leaves: boolean[] = [false];
  while (nodes.length > 0) {
    const top = nodes.pop()!;
    const path = prefixes.pop()!;
    if (leaves.pop()) {
      terms.push(path);
      data.push(top as FieldTermData);
      continue;
    }
    (top as TreeNode).forEach((child, key) => {
      nodes.push(child);
      prefixes.push(key === LEAF ? path : path + key);
      leaves.push(key === LEAF);
    });
  }
}

/** The terms a prefix expands to, in the radix tree's order, with their postings. */
interface Expansion {
  terms: string[];
  data: FieldTermData[];
  /** The flat copy of each term's postings, once read (`rare` for a term read in place). */
  flats: Array<FlatTerm | typeof rare | undefined>;
}

interface FlatTerm {
  data: FieldTermData;
  /** False once the index changed the term's postings. */
  valid: boolean;
  /** By field id: the documents holding the term in that field, and how often. */
  fields: Array<{ docs: Int32Array; counts: Int32Array } | undefined>;
}

const rare = { rare: true } as const;

/** Below this many postings, reading the index's map directly is as fast as a copy. */
const minFlatPostings = 8;
/** Prefix expansions kept (a one-letter prefix holds a few thousand terms). */
const expansionCacheSize = 64;

/**
 * What queries learn of the index, kept until the index changes it:
 * - each term's postings (documents and counts, field by field, in the index's own order)
 *   copied into flat arrays, dropped when the index adds or removes an occurrence of the term;
 * - each prefix's expansion into terms, dropped when a term under it is created or deleted
 *   (which is also what can reorder the tree); a longer prefix is cut out of a shorter one's.
 * Walking flat arrays instead of the index's nested maps, and not walking the tree again for
 * each keystroke, is what makes one- and two-letter prefixes cheap.
 *
 * It watches the index through the methods MiniSearch changes it by: the two per-occurrence
 * methods and the term tree's `fetch` and `delete` (this index never uses `discard` or
 * vacuuming, and is replaced, not cleared).
 */
export class QueryCache {
  private flatByTerm = new Map<string, FlatTerm>();
  private rareByData = new WeakSet<FieldTermData>();
  private expansions = new Map<string, Expansion>();

  constructor(mini: MiniSearch<any>) {
    const target = mini as unknown as {
      addTerm(fieldId: number, doc: number, term: string): void;
      removeTerm(fieldId: number, doc: number, term: string): void;
      _index: TermTree & { fetch(key: string, initial: () => FieldTermData): FieldTermData; delete(key: string): boolean };
    };
    const { addTerm, removeTerm } = target;
    const tree = target._index;
    const { fetch, delete: remove } = tree;
    const cache = this;
    target.addTerm = function (fieldId, doc, term) {
      addTerm.call(this, fieldId, doc, term);
      if (cache.flatByTerm.size > 0) cache.postingsChanged(term);
    };
    target.removeTerm = function (fieldId, doc, term) {
      removeTerm.call(this, fieldId, doc, term);
      if (cache.flatByTerm.size > 0) cache.postingsChanged(term);
    };
    // A term is created when `fetch` has to call its initial-value function.
    let fetching = "";
    let initial: () => FieldTermData = () => new Map();
    const creating = () => {
      cache.termCreatedOrDeleted(fetching);
      return initial();
    };
    tree.fetch = function (key, init) {
      if (cache.expansions.size === 0) return fetch.call(this, key, init);
      fetching = key;
      initial = init;
      return fetch.call(this, key, creating);
    };
    tree.delete = function (key) {
      if (cache.expansions.size > 0) cache.termCreatedOrDeleted(key);
      return remove.call(this, key);
    };
  }

  /** The terms `prefix` expands to (itself included when it is a term), in the tree's order. */
  expansion(tree: TermTree, prefix: string): Expansion {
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
      made = { terms: [], data: [], flats: [] };
      for (let i = 0; i < wider.terms.length; i++) {
        if (!wider.terms[i].startsWith(prefix)) {
          if (made.terms.length > 0) break;
          continue;
        }
        made.terms.push(wider.terms[i]);
        made.data.push(wider.data[i]);
        made.flats.push(wider.flats[i]);
      }
    }
    if (!made) {
      const sub = tree.atPrefix(prefix);
      made = { terms: [], data: [], flats: [] };
      collectTerms(sub._tree, sub._prefix, made.terms, made.data);
    }
    if (this.expansions.size >= expansionCacheSize) this.expansions.delete(this.expansions.keys().next().value!);
    this.expansions.set(prefix, made);
    return made;
  }

  /** The term's flat postings; none for a term too rare to be worth copying. */
  flat(term: string, data: FieldTermData): FlatTerm | undefined {
    const kept = this.flatByTerm.get(term);
    if (kept && kept.data === data) return kept;
    if (this.rareByData.has(data)) return undefined;
    let postings = 0;
    data.forEach((freqs) => (postings += freqs.size));
    // A rare term is read from the index's own map, always current; one that grows stays
    // readable there, so this mark never needs dropping.
    if (postings < minFlatPostings) {
      this.rareByData.add(data);
      return undefined;
    }
    const flat: FlatTerm = { data, valid: true, fields: [] };
    data.forEach((freqs, fieldId) => {
      const docs = new Int32Array(freqs.size);
      const counts = new Int32Array(freqs.size);
      let i = 0;
      freqs.forEach((count, doc) => {
        docs[i] = doc;
        counts[i++] = count;
      });
      flat.fields[fieldId] = { docs, counts };
    });
    if (kept) kept.valid = false;
    this.flatByTerm.set(term, flat);
    return flat;
  }

  /** The flat postings of an expansion's term, from the expansion when still current. */
  flatAt(expansion: Expansion, i: number): FlatTerm | undefined {
    const known = expansion.flats[i];
    if (known === rare) return undefined;
    if (known && (known as FlatTerm).valid) return known as FlatTerm;
    const flat = this.flat(expansion.terms[i], expansion.data[i]);
    expansion.flats[i] = flat ?? rare;
    return flat;
  }

  private postingsChanged(term: string): void {
    const flat = this.flatByTerm.get(term);
    if (!flat) return;
    flat.valid = false;
    this.flatByTerm.delete(term);
  }

  private termCreatedOrDeleted(term: string): void {
    for (const prefix of this.expansions.keys()) if (term.startsWith(prefix)) this.expansions.delete(prefix);
  }
}

/** The matching documents' scores, unsorted; the fast core of `rankedQuery`. */
export function rankedScores(
  mini: MiniSearch<any>,
  text: string,
  options: RankedQueryOptions,
  cache?: QueryCache,
): RankedScores {
  const index = mini as unknown as Internals;
  const terms = tokenize(text)
    .map((t) => processTerm(t))
    .filter((t): t is string => !!t);
  if (terms.length === 0) return { docs: [], scores: new Float64Array(0) };
  const fields = options.fields.map((f) => ({ id: index._fieldIds[f], boost: options.boost[f] || 1 }));
  const norms = fieldNorms(index);

  combined.reset(index._nextId);
  termScores(index, terms[0], fields, norms, options, combined, cache);
  for (let i = 1; i < terms.length && combined.docs.length > 0; i++) {
    current.reset(index._nextId);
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

/** The document id behind one of the index's short ids. */
export function documentIdOf(mini: MiniSearch<any>, doc: number): unknown {
  return (mini as unknown as Internals)._documentIds.get(doc);
}

/** Every document matching all terms of `text` (prefix and fuzzy), best score first. */
export function rankedQuery(
  mini: MiniSearch<any>,
  text: string,
  options: RankedQueryOptions,
  cache?: QueryCache,
): Array<{ id: unknown; score: number }> {
  const index = mini as unknown as Internals;
  const { docs, scores } = rankedScores(mini, text, options, cache);
  const out: Array<{ id: unknown; score: number }> = [];
  for (let i = 0; i < docs.length; i++) out.push({ id: index._documentIds.get(docs[i]), score: scores[i] });
  out.sort((a, b) => b.score - a.score);
  return out;
}

function termScores(
  index: Internals,
  term: string,
  fields: Array<{ id: number; boost: number }>,
  norms: Float64Array[],
  options: RankedQueryOptions,
  scores: TermScores,
  cache: QueryCache | undefined,
): void {
  const total = index._documentCount;
  const add = (data: FieldTermData | undefined, flat: FlatTerm | undefined, weight: number) => {
    if (!data) return;
    for (const field of fields) {
      const factor = weight * 1 * field.boost * 1;
      if (flat) {
        const postings = flat.fields[field.id];
        if (postings) {
          const idf = invDocFreq(total, postings.docs.length);
          scoreFlat(postings.docs, postings.counts, norms[field.id], factor, idf, scores);
        }
      } else {
        const freqs = data.get(field.id);
        if (freqs) scoreMap(freqs, norms[field.id], factor, invDocFreq(total, freqs.size), scores);
      }
    }
  };

  const exact = index._index.get(term);
  add(exact, exact && cache?.flat(term, exact), 1);
  const maxDistance = Math.min(options.maxFuzzy ?? 6, Math.round(term.length * options.fuzzy));
  const fuzzyMatches = maxDistance ? index._index.fuzzyGet(term, maxDistance) : undefined;
  let expansion: Expansion;
  if (cache) {
    expansion = cache.expansion(index._index, term);
  } else {
    const sub = index._index.atPrefix(term);
    expansion = { terms: [], data: [], flats: [] };
    collectTerms(sub._tree, sub._prefix, expansion.terms, expansion.data);
  }
  const { terms: derived, data } = expansion;
  for (let i = 0; i < derived.length; i++) {
    const distance = derived[i].length - term.length;
    if (!distance) continue;
    fuzzyMatches?.delete(derived[i]);
    const weight = (WEIGHTS.prefix * derived[i].length) / (derived[i].length + 0.3 * distance);
    add(data[i], cache?.flatAt(expansion, i), weight);
  }
  if (fuzzyMatches) {
    for (const [derived, [data, distance]] of fuzzyMatches) {
      if (!distance) continue;
      add(data, cache?.flat(derived, data), (WEIGHTS.fuzzy * derived.length) / (derived.length + distance));
    }
  }
}

/** Constant for a term and field; computed as MiniSearch does, so scores stay identical. */
function invDocFreq(total: number, matching: number): number {
  return Math.log(1 + (total - matching + 0.5) / (matching + 0.5));
}


// The two loops below compute MiniSearch's BM25 term by term, operation for operation:
// factor * (idf * (d + tf * (k + 1) / (tf + norm))), norm as in `fieldNorms`.

function scoreFlat(
  termDocs: Int32Array,
  counts: Int32Array,
  norm: Float64Array,
  factor: number,
  idf: number,
  scores: TermScores,
): void {
  const { values, stamps, generation, docs } = scores;
  for (let i = 0; i < termDocs.length; i++) {
    const doc = termDocs[i];
    const termFreq = counts[i];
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

function scoreMap(freqs: Map<number, number>, norm: Float64Array, factor: number, idf: number, scores: TermScores): void {
  const { values, stamps, generation, docs } = scores;
  freqs.forEach((termFreq, doc) => {
    const score = factor * (idf * (bm25d + (termFreq * bm25k1) / (termFreq + norm[doc])));
    if (stamps[doc] === generation) {
      values[doc] += score;
    } else {
      stamps[doc] = generation;
      values[doc] = score;
      docs.push(doc);
    }
  });
}
