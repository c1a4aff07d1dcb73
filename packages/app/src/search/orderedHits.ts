import type { RankedScores } from "./rankedQuery";

export interface Hit {
  id: string;
  seq: number;
  score: number;
}

/** Hits best first, equal scores in note-list order. */
const byRank = (a: Hit, b: Hit) => b.score - a.score || a.seq - b.seq;

/** Hits sorted in the first batch; a search box shows 50 rows, after filters drop some. */
const firstBatch = 128;

/** The `n`-th largest value (1 = the largest); reorders `values`. */
function nthLargest(values: Float64Array, n: number): number {
  const target = values.length - n;
  let lo = 0;
  let hi = values.length - 1;
  while (lo < hi) {
    // Hoare partition around the middle value; the target's side is kept.
    const pivot = values[(lo + hi) >>> 1];
    let i = lo;
    let j = hi;
    while (i <= j) {
      while (values[i] < pivot) i++;
      while (values[j] > pivot) j--;
      if (i <= j) {
        const t = values[i];
        values[i++] = values[j];
        values[j--] = t;
      }
    }
    if (target <= j) hi = j;
    else if (target >= i) lo = i;
    else break;
  }
  return values[target];
}

/**
 * The index's answer for some free words, best first, sorted only as far as it is read: a
 * short prefix matches nearly every note, and sorting them all to show 50 is the bulk of the
 * cost. The first batch holds every hit scoring at least the batch's last score (ties
 * included), so it is exactly the head of the full order.
 */
export class OrderedHits {
  private hits: Hit[] = [];
  private rest: number[] | null = null;

  constructor(
    private raw: RankedScores,
    private hitOf: (doc: number, score: number) => Hit | undefined,
  ) {
    const { scores } = raw;
    const positions: number[] = [];
    if (scores.length <= firstBatch * 2) {
      for (let i = 0; i < scores.length; i++) positions.push(i);
      this.take(positions);
      return;
    }
    const threshold = nthLargest(Float64Array.from(scores), firstBatch);
    const rest: number[] = [];
    for (let i = 0; i < scores.length; i++) (scores[i] >= threshold ? positions : rest).push(i);
    this.take(positions);
    this.rest = rest;
  }

  /** The hit of this rank, or undefined past the last. */
  at(rank: number): Hit | undefined {
    if (rank >= this.hits.length && this.rest) {
      const rest = this.rest;
      this.rest = null;
      this.take(rest);
    }
    return this.hits[rank];
  }

  private take(positions: number[]): void {
    const batch: Hit[] = [];
    for (const i of positions) {
      const hit = this.hitOf(this.raw.docs[i], this.raw.scores[i]);
      if (hit) batch.push(hit);
    }
    batch.sort(byRank);
    for (const hit of batch) this.hits.push(hit);
  }
}
