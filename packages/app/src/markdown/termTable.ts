import { CharPool, grown } from "./typedColumns";

// What the word index keeps of each term, by its id: its characters (in one pool) and its first spelling, and
// while a document is counted, the field it was last met in, its count there and the place of its last
// occurrence. As an object, a key string and a map entry each, a workspace's hundred thousand terms cost
// 15 MB of the search worker's heap at 4,000 notes, where these columns cost a fraction.

export class TermTable {
  private readonly pool = new CharPool(8 * 1024);
  private at: Int32Array;
  private length: Int32Array;
  /** The first of the term's spellings (the spelling table chains the others), or -1. */
  firstSpelling: Int32Array;
  stamp: Int32Array;
  count: Int32Array;
  last: Int32Array;

  /** `capacity`: the ids it has room for before its columns grow (they double each time). */
  constructor(capacity = 1024) {
    [this.at, this.length, this.firstSpelling, this.stamp, this.count, this.last] = Array.from(
      { length: 6 },
      () => new Int32Array(Math.max(1, capacity)),
    );
  }

  /** Room for ids below `capacity`. */
  get capacity(): number {
    return this.at.length;
  }

  /** Term `id` is now `key`, with no spelling and never counted. */
  set(id: number, key: string): void {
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
    // A forgotten term's characters are written over when its id's new key fits in them.
    if (key.length > this.length[id]) this.at[id] = this.pool.store(key);
    else for (let i = 0; i < key.length; i++) this.pool.units[this.at[id] + i] = key.charCodeAt(i);
    this.length[id] = key.length;
    this.firstSpelling[id] = -1;
    this.stamp[id] = 0;
    this.count[id] = 0;
    this.last[id] = 0;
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
