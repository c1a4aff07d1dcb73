import MiniSearch from "minisearch";

// MiniSearch's own query path builds, for every matching document, a record of every
// derived term that matched it. A one-letter prefix in a large workspace derives thousands of
// terms over nearly every note, and that bookkeeping (not the scoring) costs seconds. This
// runs the same query (same terms, weights, BM25 and AND combination, same order of
// floating-point additions) over the index's own tables and keeps only the scores.

interface FieldTermData extends Map<number, Map<number, number>> {}
interface TermTree {
  get(term: string): FieldTermData | undefined;
  atPrefix(prefix: string): Iterable<[string, FieldTermData]>;
  fuzzyGet(term: string, maxDistance: number): Map<string, [FieldTermData, number]>;
}
interface Internals {
  _index: TermTree;
  _fieldIds: Record<string, number>;
  _fieldLength: Map<number, number[]>;
  _avgFieldLength: number[];
  _documentCount: number;
  _documentIds: Map<number, unknown>;
}

export interface RankedQueryOptions {
  fields: readonly string[];
  boost: Readonly<Record<string, number>>;
  fuzzy: number;
  maxFuzzy?: number;
}

const BM25 = { k: 1.2, b: 0.7, d: 0.5 };
const WEIGHTS = { fuzzy: 0.45, prefix: 0.375 };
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

  reset(): void {
    this.docs = [];
    if (++this.generation === 0xffffffff) {
      this.stamps.fill(0);
      this.generation = 1;
    }
  }

  /** Keeps only these documents (their values stay as they are). */
  keepOnly(docs: number[]): void {
    this.reset();
    for (const doc of docs) this.stamps[doc] = this.generation;
    this.docs = docs;
  }

  has(doc: number): boolean {
    return doc < this.stamps.length && this.stamps[doc] === this.generation;
  }

  add(doc: number, score: number): void {
    if (doc >= this.stamps.length) this.grow(doc);
    if (this.stamps[doc] === this.generation) {
      this.values[doc] += score;
    } else {
      this.stamps[doc] = this.generation;
      this.values[doc] = score;
      this.docs.push(doc);
    }
  }

  private grow(doc: number): void {
    const size = Math.max(doc + 1, this.stamps.length * 2);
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

/** Every document matching all terms of `text` (prefix and fuzzy), best score first. */
export function rankedQuery(mini: MiniSearch<any>, text: string, options: RankedQueryOptions): Array<{ id: unknown; score: number }> {
  const index = mini as unknown as Internals;
  const terms = tokenize(text)
    .map((t) => processTerm(t))
    .filter((t): t is string => !!t);
  if (terms.length === 0) return [];
  const fields = options.fields.map((f) => ({ id: index._fieldIds[f], boost: options.boost[f] || 1 }));

  combined.reset();
  termScores(index, terms[0], fields, options, combined);
  for (let i = 1; i < terms.length && combined.docs.length > 0; i++) {
    current.reset();
    termScores(index, terms[i], fields, options, current);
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
  const out: Array<{ id: unknown; score: number }> = [];
  for (const doc of combined.docs) out.push({ id: index._documentIds.get(doc), score: combined.values[doc] * quality });
  out.sort((a, b) => b.score - a.score);
  return out;
}

function termScores(
  index: Internals,
  term: string,
  fields: Array<{ id: number; boost: number }>,
  options: RankedQueryOptions,
  scores: TermScores,
): void {
  const add = (data: FieldTermData | undefined, weight: number) => {
    if (!data) return;
    for (const field of fields) {
      const freqs = data.get(field.id);
      if (!freqs) continue;
      const avg = index._avgFieldLength[field.id];
      const total = index._documentCount;
      const matching = freqs.size;
      const factor = weight * 1 * field.boost * 1;
      // Constant for the term and field; computed as MiniSearch does, so scores stay identical.
      const invDocFreq = Math.log(1 + (total - matching + 0.5) / (matching + 0.5));
      const { d, k, b } = BM25;
      freqs.forEach((termFreq, doc) => {
        const lengths = index._fieldLength.get(doc);
        if (lengths === undefined) return; // removed without cleaning (never done here)
        const raw = invDocFreq * (d + (termFreq * (k + 1)) / (termFreq + k * (1 - b + (b * lengths[field.id]) / avg)));
        scores.add(doc, factor * raw);
      });
    }
  };

  add(index._index.get(term), 1);
  const maxDistance = Math.min(options.maxFuzzy ?? 6, Math.round(term.length * options.fuzzy));
  const fuzzyMatches = maxDistance ? index._index.fuzzyGet(term, maxDistance) : undefined;
  for (const [derived, data] of index._index.atPrefix(term)) {
    const distance = derived.length - term.length;
    if (!distance) continue;
    fuzzyMatches?.delete(derived);
    add(data, (WEIGHTS.prefix * derived.length) / (derived.length + 0.3 * distance));
  }
  if (fuzzyMatches) {
    for (const [derived, [data, distance]] of fuzzyMatches) {
      if (!distance) continue;
      add(data, (WEIGHTS.fuzzy * derived.length) / (derived.length + distance));
    }
  }
}
