// The tokens met so far, found from their place in a text (`forEachTokenPlace`'s from, to and hash) rather than
// from a string: the lookup of each of a workspace's millions of tokens allocates nothing. A workspace has over
// a hundred thousand spellings: as an object, a string and a map entry each they cost about 150 bytes apiece in
// the search worker's heap, which the engine does not give back; here a spelling is a number, its characters
// in one pool and its data in typed arrays, chained by hash in a table of buckets.

import { CharPool, columns, grown, settled } from "./typedColumns";

const NONE = -1;

/** Spellings by number: what each is and what the table knows of it. */
export class SpellingTable {
  private readonly pool: CharPool;
  private at: Int32Array;
  private length: Int32Array;
  private hashes: Int32Array;
  /** The next spelling in the same bucket (or, for a deleted one, the next free number). */
  private nextInBucket: Int32Array;
  private terms: Int32Array;
  private stamps: Int32Array;
  private termNext: Int32Array;
  private count = 0;
  private free = NONE;
  private live = 0;
  private buckets: Int32Array;

  /**
   * `capacity`: the spellings it has room for before its columns grow (they double each time); `pool`: where
   * their characters go, which others may share (it only ever grows).
   */
  constructor(capacity = 1024, pool = new CharPool(8 * capacity)) {
    capacity = Math.max(1, capacity);
    this.pool = pool;
    [this.at, this.length, this.hashes, this.nextInBucket, this.terms, this.stamps, this.termNext] = columns(7, capacity);
    let buckets = 1;
    while (buckets < capacity) buckets *= 2;
    this.buckets = new Int32Array(buckets).fill(NONE);
  }

  /** The spelling of `text`'s characters from `from` to `to`, whose hash is `hash`; -1 when it is not in. */
  find(text: string, from: number, to: number, hash: number): number {
    const size = to - from;
    for (let s = this.buckets[hash & (this.buckets.length - 1)]; s !== NONE; s = this.nextInBucket[s]) {
      if (this.hashes[s] !== hash || this.length[s] !== size) continue;
      const at = this.at[s];
      const { units } = this.pool;
      let i = 0;
      while (i < size && units[at + i] === text.charCodeAt(from + i)) i++;
      if (i === size) return s;
    }
    return NONE;
  }

  /**
   * Adds a token that is not in yet (`hash` is its `hashOfToken`), which becomes the term numbered `term` (-1 for
   * none) and comes before `termNext` in that term's list of spellings; answers its number. `at`: where the pool
   * already holds the token's characters, if it does.
   */
  add(token: string, hash: number, term: number, termNext = NONE, at = this.pool.store(token)): number {
    let s = this.free;
    if (s !== NONE) {
      this.free = this.nextInBucket[s];
    } else {
      s = this.count++;
      if (s === this.at.length) this.grow();
    }
    this.live++;
    if (this.live > this.buckets.length) this.rehash(this.buckets.length * 2);
    this.at[s] = at;
    this.length[s] = token.length;
    this.hashes[s] = hash;
    this.terms[s] = term;
    this.stamps[s] = 0;
    this.termNext[s] = termNext;
    const bucket = hash & (this.buckets.length - 1);
    this.nextInBucket[s] = this.buckets[bucket];
    this.buckets[bucket] = s;
    return s;
  }

  /** The term spelling `s` becomes, or -1. */
  termOf(s: number): number {
    return this.terms[s];
  }

  /** The next spelling of the same term, or -1. */
  nextOfTerm(s: number): number {
    return this.termNext[s];
  }

  /** The field `s` was last counted in (any number the caller gives). */
  stampOf(s: number): number {
    return this.stamps[s];
  }

  setStamp(s: number, stamp: number): void {
    this.stamps[s] = stamp;
  }

  /** Takes spelling `s` out; its number is given again to a new one. */
  delete(s: number): void {
    const bucket = this.hashes[s] & (this.buckets.length - 1);
    if (this.buckets[bucket] === s) {
      this.buckets[bucket] = this.nextInBucket[s];
    } else {
      let before = this.buckets[bucket];
      while (this.nextInBucket[before] !== s) before = this.nextInBucket[before];
      this.nextInBucket[before] = this.nextInBucket[s];
    }
    this.nextInBucket[s] = this.free;
    this.free = s;
    this.terms[s] = NONE;
    this.live--;
  }

  /** Gives back the room the columns keep to grow, after a batch of additions (see `settled`). */
  settle(): void {
    [this.at, this.length, this.hashes, this.nextInBucket, this.terms, this.stamps, this.termNext] = settled(
      [this.at, this.length, this.hashes, this.nextInBucket, this.terms, this.stamps, this.termNext],
      this.count,
    );
  }

  private grow(): void {
    [this.at, this.length, this.hashes, this.nextInBucket, this.terms, this.stamps, this.termNext] = [
      this.at,
      this.length,
      this.hashes,
      this.nextInBucket,
      this.terms,
      this.stamps,
      this.termNext,
    ].map(grown);
  }

  /** Chains every spelling again into `size` buckets (a power of two). */
  private rehash(size: number): void {
    const old = this.buckets;
    this.buckets = new Int32Array(size).fill(NONE);
    for (let bucket = 0; bucket < old.length; bucket++) {
      for (let s = old[bucket]; s !== NONE; ) {
        const next = this.nextInBucket[s];
        const into = this.hashes[s] & (size - 1);
        this.nextInBucket[s] = this.buckets[into];
        this.buckets[into] = s;
        s = next;
      }
    }
  }
}
