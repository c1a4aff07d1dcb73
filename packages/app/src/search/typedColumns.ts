// What the word index's compact tables (term tree, spellings) are made of: columns of numbers that double when
// full, and one pool of UTF-16 units holding the characters of many short strings.

import type { Movable } from "./releasedBuffers";

/** `count` columns with room for `capacity` numbers each. */
export const columns = (count: number, capacity: number): Int32Array[] =>
  Array.from({ length: count }, () => new Int32Array(Math.max(1, capacity)));

type Column = Int32Array | Uint8Array | Uint16Array | Float64Array;

/**
 * A column `length` long holding the old one's first numbers. Where the engine can move a buffer's bytes
 * (`ArrayBuffer.prototype.transfer`), the old column is left empty and its memory goes back at once: a copy
 * would leave it to a full collection, and the many columns outgrown over a first build, each as large as
 * all the smaller ones before it, waiting together raised the engine's high-water mark by tens of MB.
 */
export function resized<T extends Column>(old: T, length: number): T {
  const Kind = old.constructor as new (buffer: ArrayBuffer) => T;
  const buffer = old.buffer as Movable;
  const byteLength = length * old.BYTES_PER_ELEMENT;
  if (buffer.transfer) return new Kind(buffer.transfer(byteLength));
  const more = new Kind(new ArrayBuffer(byteLength));
  more.set(length < old.length ? old.subarray(0, length) : old);
  return more;
}

/** A column twice as long, holding the old one's numbers (which are no longer to be read from the old one). */
export const grown = <T extends Column>(old: T): T => resized(old, old.length * 2);

/** The length columns holding `used` numbers settle to: an eighth more, room for the next batch of additions. */
const settledLength = (used: number) => used + (used >> 3) + 64;

/**
 * Columns whose first `used` numbers are in use, given back the room they keep to grow once it is over a quarter
 * of them: after a first build, columns that doubled as they filled keep up to as much room again as they use,
 * most of the word index's memory at a thousand notes. The same columns when that is not worth moving them.
 */
export function settled<T extends Column>(cols: T[], used: number): T[] {
  const length = settledLength(used);
  return 3 * cols[0].length > 4 * length ? cols.map((col) => resized(col, length)) : cols;
}

/** Characters of many strings one after the other, each string known by where it starts and its length. */
export class CharPool {
  units: Uint16Array;
  private used = 0;

  constructor(capacity: number) {
    this.units = new Uint16Array(Math.max(1, capacity));
  }

  /** Room for `length` more units; answers where it starts. */
  reserve(length: number): number {
    const at = this.used;
    this.used += length;
    // By half again, not twice: one pool holds most of the index's characters, a few MB.
    if (this.used > this.units.length) this.units = resized(this.units, Math.max(this.used, this.units.length + (this.units.length >> 1)));
    return at;
  }

  /** Gives back the room the pool keeps to grow (see `settled`). */
  settle(): void {
    [this.units] = settled([this.units], this.used);
  }

  /** Copies `text`'s units from `from` to `to` in; answers where they start. */
  store(text: string, from = 0, to = text.length): number {
    const at = this.reserve(to - from);
    const { units } = this;
    for (let i = from; i < to; i++) units[at + i - from] = text.charCodeAt(i);
    return at;
  }
}
