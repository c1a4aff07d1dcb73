// What the word index's compact tables (term tree, spellings) are made of: columns of numbers that double when
// full, and one pool of UTF-16 units holding the characters of many short strings.

/** `count` columns with room for `capacity` numbers each. */
export const columns = (count: number, capacity: number): Int32Array[] =>
  Array.from({ length: count }, () => new Int32Array(Math.max(1, capacity)));

/** A column twice as long, holding the old one's numbers. */
export function grown(old: Int32Array): Int32Array {
  const more = new Int32Array(old.length * 2);
  more.set(old);
  return more;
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
    if (this.used > this.units.length) {
      const more = new Uint16Array(Math.max(this.used, this.units.length * 2));
      more.set(this.units);
      this.units = more;
    }
    return at;
  }

  /** Copies `text`'s units from `from` to `to` in; answers where they start. */
  store(text: string, from = 0, to = text.length): number {
    const at = this.reserve(to - from);
    const { units } = this;
    for (let i = from; i < to; i++) units[at + i - from] = text.charCodeAt(i);
    return at;
  }
}
