import { releaseBuffer } from "./releasedBuffers";
import { CharPool, columns, grown, settled } from "./typedColumns";

// What the word index keeps of each term, by its id: its characters (in one pool) and its first spelling, and
// while documents are counted, the field each term was last met in, its count there and the place of its last
// occurrence. As an object, a key string and a map entry each, a workspace's hundred thousand terms cost
// 15 MB of the search worker's heap at 4,000 notes, where these columns cost a fraction. The counting columns,
// half of them, exist only from `readyToCount` until the table settles: a resting index counts nothing.

export class TermTable {
  private readonly pool: CharPool;
  private at: Int32Array;
  private length: Int32Array;
  /** The first of the term's spellings (the spelling table chains the others), or -1. */
  firstSpelling: Int32Array;
  stamp: Int32Array;
  count: Int32Array;
  last: Int32Array;

  /**
   * `capacity`: the ids it has room for before its columns grow (they double each time); `pool`: where the keys'
   * characters go, which others may share (it only ever grows).
   */
  constructor(capacity = 1024, pool = new CharPool(8 * capacity)) {
    this.pool = pool;
    [this.at, this.length, this.firstSpelling, this.stamp, this.count, this.last] = columns(6, capacity);
  }

  /**
   * Term `id` is now `key`'s characters from `from` to `to` (all of them unless told), with no spelling and never
   * counted. `at`: where the pool already holds those characters (a token spelt as its term is), if it does.
   */
  set(id: number, key: string, at = -1, from = 0, to = key.length): void {
    while (id >= this.at.length) {
      [this.at, this.length, this.firstSpelling, this.stamp, this.count, this.last] = [
        this.at,
        this.length,
        this.firstSpelling,
        this.stamp,
        this.count,
        this.last,
      ].map(grown);
    }
    // A forgotten term's characters stay: others may read them (a shared pool never changes what it holds).
    this.at[id] = at >= 0 ? at : this.pool.store(key, from, to);
    this.length[id] = to - from;
    this.firstSpelling[id] = -1;
    this.stamp[id] = 0;
    this.count[id] = 0;
    this.last[id] = 0;
  }

  /**
   * Gives back the room the columns keep to grow, past the ids below `used` (see `settled`), and the counting
   * columns whole.
   */
  settle(used: number): void {
    [this.at, this.length, this.firstSpelling] = settled([this.at, this.length, this.firstSpelling], used);
    for (const column of [this.stamp, this.count, this.last]) releaseBuffer(column.buffer);
    [this.stamp, this.count, this.last] = columns(3, 0);
  }

  /** Makes the counting columns (`stamp`, `count`, `last`) ready for every id, each term never counted yet. */
  readyToCount(): void {
    if (this.stamp.length < this.at.length) [this.stamp, this.count, this.last] = columns(3, this.at.length);
  }

  /** Where term `id`'s characters start in the pool. */
  charsOf(id: number): number {
    return this.at[id];
  }

  keyLength(id: number): number {
    return this.length[id];
  }

  keyOf(id: number): string {
    const at = this.at[id];
    const end = at + this.length[id];
    let key = "";
    // In runs: a call takes only so many arguments, and a term can be a long run of characters without a break.
    for (let from = at; from < end; from += 4096) key += String.fromCharCode(...this.pool.units.subarray(from, Math.min(end, from + 4096)));
    return key;
  }

  /** Whether term `id` starts with `prefix`. */
  startsWith(id: number, prefix: string): boolean {
    if (prefix.length > this.length[id]) return false;
    const at = this.at[id];
    const { units } = this.pool;
    for (let i = 0; i < prefix.length; i++) if (units[at + i] !== prefix.charCodeAt(i)) return false;
    return true;
  }
}
